#ifndef PARKLINK_CLI_COMMANDLINE_H
#define PARKLINK_CLI_COMMANDLINE_H

#include <QHash>
#include <QString>
#include <QStringList>

#include "commandrequest.h"
#include "optiondef.h"

// Everything the command line asked for, checked as far as it can be
// without talking to a device: the command request and how to print.
struct Invocation : CommandRequest {
    bool json = false;
    bool verbose = false;
    bool quiet = false;
    bool help = false;
    bool version = false;    // parklink --version, before any command
    QString pcapFile;        // --pcap: the session's capture
};

// The options every command accepts: the connection and the general ones.
QList<OptionDef> connectionOptions();
QList<OptionDef> generalOptions();

// Parses argv (without the program name). Throws UsageError.
Invocation parseCommandLine(const QStringList &arguments);

#endif // PARKLINK_CLI_COMMANDLINE_H
