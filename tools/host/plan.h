#ifndef PARKLINK_HOST_PLAN_H
#define PARKLINK_HOST_PLAN_H

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "commandrequest.h"
#include "core/protocol/protocolparser.h"

class BaseTask;
class Device;

// The device a task talks to.
struct Target {
    DeviceType kind = DEVICE_STATION;
    QString id;
};

// One task of a command. It is created only when its turn comes, because it
// may depend on what the step before it read into the device (a write
// changes the parameters that the read before it brought in).
struct TaskStep {
    Target target;
    // Creates the task; nullptr with `problem` set when the device as read
    // does not allow it.
    std::function<BaseTask *(Device *device, QString *problem)> make;
};

// The tasks of one command, run in order while each one succeeds.
struct Plan {
    QList<TaskStep> steps;
    QString via;                   // relaying station for the node steps
    bool sensitiveTraffic = false; // raw traffic may carry a password
    int idleSeconds = 0;           // give up after this long without a frame; 0: never
    // What the command sets, for the person to see with its result:
    // "heartbeat=120 serverIp=10.0.0.5" for a write; empty otherwise.
    QString written;
};

// Builds the plan of a task command, checking every argument. Throws
// UsageError.
Plan makePlan(const CommandRequest &request);

// The commands makePlan() knows, sorted.
QStringList planCommands();
// A request for a command on one device, worded as the command line words
// it: the kind comes first for the commands that work on several kinds,
// then the ID, then `words` (FIELD=VALUE, START LEN, ...).
CommandRequest deviceCommand(const QString &command, DeviceType kind, const QString &id,
                             const QStringList &words = QStringList());

#endif // PARKLINK_HOST_PLAN_H
