#ifndef PARKLINK_CLI_COMMANDS_H
#define PARKLINK_CLI_COMMANDS_H

#include <QList>
#include <QString>
#include <QStringList>

#include "commandline.h"

// One command of parklink as --help describes it.
struct CommandSpec {
    enum Mode {
        TaskMode,     // one or more library tasks over a connection
        MonitorMode,  // watches a connection
        DemoMode,     // a guided session against the simulator
        OfflineMode,  // needs no connection
        SiteMode,     // a site database: a survey over a connection, or the file alone
        CampaignMode  // a campaign over a site database: some need a connection
    };

    QString name;
    QString synopsis;
    QString summary;
    QString details;
    QList<OptionDef> options;
    QStringList examples;
    int minArgs;
    int maxArgs;      // -1: no limit
    Mode mode;
};

const QList<CommandSpec> &commandSpecs();
const CommandSpec *findCommand(const QString &name);

QString globalHelp();
QString commandHelp(const CommandSpec &command);

#endif // PARKLINK_CLI_COMMANDS_H
