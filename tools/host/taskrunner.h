#ifndef PARKLINK_HOST_TASKRUNNER_H
#define PARKLINK_HOST_TASKRUNNER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "plan.h"
#include "taskresult.h"
#include "upgradeprogress.h"
#include "core/task/basetask.h"

class ZIVAvovada;

// Runs the tasks of a plan through a task service, one after the other
// while each one succeeds, and tells how each one starts, talks and ends.
// It prints nothing: a host shows what its signals say. One runner runs
// one plan, once. Every host runs its commands through it: the command
// line and the window on the process's default service, the gateway on a
// service of each station's own.
class TaskRunner : public QObject
{
    Q_OBJECT
public:
    // How the plan as a whole ended.
    enum Outcome {
        Done,        // every task done
        TimedOut,    // a task timed out or failed, or the device stayed silent too long
        Cancelled,   // a task was cancelled (cancel(), or by the service)
        Refused,     // another task was running, or a step did not allow the device as read (see refused())
        LinkLost     // the connection went away (linkLost())
    };
    Q_ENUM(Outcome)

    // Runs on the process's default task service and its device registry.
    TaskRunner(const QString &command, const Plan &plan, QObject *parent = nullptr);
    // Runs on `service` and takes devices from its registry; the service
    // must outlive the runner.
    TaskRunner(const QString &command, const Plan &plan, ZIVAvovada *service, QObject *parent = nullptr);
    ~TaskRunner() override;

    // Starts the first task; refused while the task service runs another.
    void start();
    // Cancels the running task; the plan ends Cancelled.
    void cancel();
    // The connection is gone: the running task is cancelled and the plan
    // ends LinkLost. The task's result says so, with `reason`, rather than
    // calling it cancelled.
    void linkLost(const QString &reason = QString());
    // The device or the host waited long enough: the running task is
    // cancelled and reported as the time-out it is (STATE_TIMEOUT).
    void giveUp();

    bool isRunning() const { return current != nullptr; }
    // The task running, or the one whose end is being told, is the plan's
    // last: the others prepare it (the read before a write).
    bool onLastStep() const { return stepIndex + 1 >= plan.steps.size(); }
    // What the plan sets (Plan::written).
    QString written() const { return plan.written; }
    bool hasEnded() const { return ended; }
    BaseTask *currentTask() const { return current; }
    // Blocks sent and frames received since the current or last task began.
    int blocksSent() const { return sent; }
    int framesReceived() const { return received; }

    // The registry's object for a target: that of `service`, or of the
    // default service when none is given.
    static Device *deviceFor(const Target &target, ZIVAvovada *service = nullptr);

signals:
    // The task service has started a task; its start text and longest
    // duration can be read now.
    void taskStarted(BaseTask *task);
    // A message of the running task. Progress messages of a firmware
    // transfer come as upgradeProgressed() instead.
    void taskMessage(BaseTask *task, const QString &text);
    void upgradeProgressed(const UpgradeProgress &progress);
    // Raw traffic while the plan runs.
    void traffic(bool sent, const QByteArray &bytes);
    void taskFinished(const TaskResult &result);
    // The plan cannot go on: another task is running, or a step found the
    // device, as the step before it read it, not fit for its task (set-apn
    // texts that would not fit together).
    void refused(const QString &problem);
    void finished(TaskRunner::Outcome outcome);

private:
    void startNext();
    void started(BaseTask *task);
    void message(BaseTask *task, const QString &text);
    void taskEnded(BaseTask *task);
    void end(Outcome outcome);

    QString command;
    Plan plan;
    ZIVAvovada *service;
    int stepIndex = -1;
    BaseTask *current = nullptr;
    QElapsedTimer clock;
    QJsonArray messages;
    int sent = 0;
    int received = 0;
    QList<FrameStruct> frames;       // received since the current task began
    bool ended = false;
    bool gaveUp = false;             // the device made no progress within the plan's idle time
    int override = -1;               // the Outcome forced by giveUp() or linkLost()
    QString lostReason;              // why the link went, once linkLost() was called
    QTimer idleWatch;
    std::unique_ptr<UpgradeProgress> progress;
};

#endif // PARKLINK_HOST_TASKRUNNER_H
