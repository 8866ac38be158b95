#ifndef PARKLINK_GATEWAY_STATIONQUEUE_H
#define PARKLINK_GATEWAY_STATIONQUEUE_H

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"
#include "plan.h"
#include "taskrunner.h"

class DeviceManager;
class KTTcpServer;
class StationLink;

// The back-end's commands for one station connection, run in arrival order
// and one at a time on that connection's own task service. Every
// connection has a queue of its own, so a relayed node command that waits
// minutes for its node never holds up another station. The queue belongs
// to the connection, not to the ID the station goes by: a station that
// takes another ID keeps its commands, and each one is answered.
//
// Nothing waits in it for ever: each command has a time limit, any command
// can be cancelled by its request ID, and a full queue refuses more.
class StationQueue : public QObject
{
    Q_OBJECT
public:
    struct Job {
        QString request;
        QString stationId;   // the station the request was for
        QString command;
        Plan plan;
        int timeLimitSeconds = 0;   // 0: none
        QString cancels;     // for a cancel request: the request it ends
    };

    // Commands that may wait behind the running one.
    static const int MAX_WAITING = 16;

    StationQueue(KTTcpServer *server, const QString &clientKey, DeviceManager *devices, QObject *parent = nullptr);
    ~StationQueue() override;

    void enqueue(const Job &job);
    // Ends request `request`, waiting or running: it gets its result, and
    // true is returned; false when the queue has no such request.
    bool cancel(const QString &request, const QString &reason);
    // A frame that arrived on the station's connection.
    void deliver(const FrameStruct &frame);
    // The connection is gone: every waiting job ends with `reason` as a
    // lost link, as does the running one, and the queue then deletes
    // itself.
    void abandon(const QString &reason);
    // Requests waiting or running.
    int pending() const { return queue.size() + (runner ? 1 : 0); }

signals:
    // The result of a whole command: the object `parklink --json` prints
    // for its last task, with every task's object under "steps" when there
    // were several; or {"command", "error"} when it could not run.
    void jobDone(const QString &request, const QString &stationId, const QJsonObject &result);
    // How a firmware transfer goes, each time its percentage moves.
    void jobProgress(const QString &request, const QString &stationId, const QJsonObject &progress);
    // The last waiting job is done: the queue, with its task service, can
    // go until the station's next command.
    void drained();

private:
    void startNextJob();
    void stepFinished(const TaskResult &result);
    void upgradeProgressed(const UpgradeProgress &progress);
    void timeLimitReached();
    void jobFinished(TaskRunner::Outcome outcome);
    void refuse(const Job &refused, const QString &problem, const char *state = nullptr);

    KTConnectionManager manager;
    StationLink *link;
    ZIVAvovada service;
    QList<Job> queue;
    Job job;
    QJsonArray steps;
    QString problem;            // why the running job's plan could not go on
    QString abandonReason;
    int lastPercent = -1;
    QTimer timeLimit;
    // Declared last: a runner never outlives the service it runs on.
    std::unique_ptr<TaskRunner> runner;
};

#endif // PARKLINK_GATEWAY_STATIONQUEUE_H
