#ifndef PARKLINK_HOST_CONNECTIONOPTIONS_H
#define PARKLINK_HOST_CONNECTIONOPTIONS_H

#include <QList>
#include <QString>

#include "connectionchoice.h"
#include "optiondef.h"

// The options that choose a connection (--serial PORT and its line
// settings, --tcp, --server, --listen with --wait, --udp, --sim), shared by
// every program that talks to devices so that the command line and the
// window spell and check them alike.
class ConnectionOptions
{
public:
    // In the order --help lists them.
    static QList<OptionDef> definitions();
    // The option named `name`, or nullptr when it is not a connection option.
    static const OptionDef *find(const QString &name);
    // Sets what option `name` says, with its value, in `choice`. Throws
    // UsageError for a value that cannot be used or a second connection.
    static void apply(const QString &name, const QString &value, ConnectionChoice *choice);
    // A --tcp after the first: one more station's port, for the commands
    // that work stations side by side. Throws UsageError for a bad value.
    static void addTcpStation(const QString &value, ConnectionChoice *choice);
    // Throws UsageError for options given without the one they go with.
    static void checkCombination(const ConnectionChoice &choice);
};

#endif // PARKLINK_HOST_CONNECTIONOPTIONS_H
