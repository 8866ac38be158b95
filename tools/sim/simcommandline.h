#ifndef PARKLINK_SIM_SIMCOMMANDLINE_H
#define PARKLINK_SIM_SIMCOMMANDLINE_H

#include <QString>
#include <QStringList>

#include "simconfig.h"

// The command line of parklink-sim.
class SimCommandLine
{
public:
    enum Outcome { RUN, HELP, VERSION, FAILED };

    // Reads the arguments (without the program name) into a checked
    // configuration; on FAILED `message` says what is wrong.
    Outcome parse(const QStringList &arguments);
    static QString helpText();

    SimConfig config;
    int exitAfterMs = 0;     // 0: run until stopped (--exit-after itself takes 1 or more)
    QString message;
};

#endif // PARKLINK_SIM_SIMCOMMANDLINE_H
