#ifndef PARKLINK_HOST_COMMANDREQUEST_H
#define PARKLINK_HOST_COMMANDREQUEST_H

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

#include "connectionchoice.h"

// A command to run on a device, as a host collected it: the command's name
// ("read", "write", "set-apn", ...), its words in the order the command
// line gives them (kind, ID, FIELD=VALUE, ...), and its options by their
// command-line names ("--boot", "--name"; a switch maps to ""). Nothing in
// it has been checked yet: makePlan() does that.
struct CommandRequest {
    ConnectionChoice connection;
    QString via;                      // relaying station of a node command
    int idleSeconds = -1;             // give up after this long without progress; -1: the default
    QString command;
    QStringList args;
    QHash<QString, QString> options;
    // Asks the person for a secret that is not given otherwise (the APN
    // password); false when there is nobody to ask.
    std::function<bool(const QString &prompt, QString *secret)> askSecret;
};

#endif // PARKLINK_HOST_COMMANDREQUEST_H
