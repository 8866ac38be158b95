/*
 * Drives a plan step by step through one task service. start() hooks the runner to the service's
 * signals and to its connection manager's traffic and frames, then startNext() builds each step's
 * task and hands it to the service. taskEnded() turns the finished task into a TaskResult, and
 * then either starts the next step or ends the plan. giveUp() and linkLost() only record an
 * override and cancel; the resulting cancellation reaches taskEnded(), which reports the override
 * instead of a plain cancel. end() runs once, cuts every connection to the service and emits
 * finished().
 */
#include "taskrunner.h"

#include "connection/ktconnectionmanager.h"
#include "core/device/device.h"
#include "core/device/devicemanager.h"
#include "core/task/basetask.h"
#include "core/task/upgradetask.h"
#include "core/task/zivavovada.h"

namespace {

const char GAVE_UP_CONTENT[] = "回应超时";

// Maps the library's final state to the plan's outcome: failed counts as TimedOut, and any state
// other than done, timeout or failed counts as Cancelled.
TaskRunner::Outcome outcomeOf(int state)
{
    switch (state) {
    case STATE_DONE:
        return TaskRunner::Done;
    case STATE_TIMEOUT:
    case STATE_FAILED:
        return TaskRunner::TimedOut;
    default:
        return TaskRunner::Cancelled;
    }
}

} // namespace

TaskRunner::TaskRunner(const QString &command, const Plan &plan, QObject *parent)
    : TaskRunner(command, plan, ZIVAvovada::getInstance(), parent)
{
}

TaskRunner::TaskRunner(const QString &command, const Plan &plan, ZIVAvovada *service, QObject *parent)
    : QObject(parent), command(command), plan(plan), service(service)
{
    qRegisterMetaType<TaskResult>();
    qRegisterMetaType<UpgradeProgress>();
    qRegisterMetaType<TaskRunner::Outcome>();
    idleWatch.setSingleShot(true);
    connect(&idleWatch, &QTimer::timeout, this, &TaskRunner::giveUp);
}

TaskRunner::~TaskRunner() = default;

Device *TaskRunner::deviceFor(const Target &target, ZIVAvovada *service)
{
    // Without a service, the process's default service supplies the registry.
    DeviceManager *registry = (service != nullptr ? service : ZIVAvovada::getInstance())->getDeviceManager();
    switch (target.kind) {
    case DEVICE_STATION:
        return registry->getStation(target.id);
    case DEVICE_NODE:
        return registry->getNode(target.id);
    case DEVICE_DTU:
        return registry->getDtu(target.id);
    }
    // A kind other than the three known ones gives nullptr, which is handed on to the step's
    // make().
    return nullptr;
}

void TaskRunner::start()
{
    // A second start() does nothing, and an empty plan never starts, so start() emits nothing in
    // either case.
    if (stepIndex >= 0 || plan.steps.isEmpty())
        return;
    // The service would drop a running task without a word for a new one.
    if (service->getTask() != nullptr) {
        emit refused(QStringLiteral("another task is still running: wait for it or cancel it"));
        end(Refused);
        return;
    }
    KTConnectionManager *manager = service->getConnectionManager();
    // These connections exist only between here and end(), so the runner sees nothing of the
    // service before start() or after the plan ends.
    connect(service, &ZIVAvovada::taskStarted, this, &TaskRunner::started);
    connect(service, &ZIVAvovada::sendMessage, this, &TaskRunner::message);
    connect(service, &ZIVAvovada::taskFinished, this, &TaskRunner::taskEnded);
    connect(manager, &KTConnectionManager::sigDataSent, this,
            [this](ConnectionType, const QString &, const QByteArray &bytes) {
                ++sent;
                emit traffic(true, bytes);
            });
    connect(manager, &KTConnectionManager::sigDataCome, this,
            [this](ConnectionType, const QString &, const QByteArray &bytes) { emit traffic(false, bytes); });
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this](ConnectionType, const QString &, const FrameStruct &frame) {
                // Every frame on the manager is counted, but frames are kept for the typed values
                // only while a task is current.
                ++received;
                if (current != nullptr)
                    frames << frame;
            });
    startNext();
}

void TaskRunner::cancel()
{
    if (current != nullptr)
        service->cancelTask();
}

void TaskRunner::linkLost(const QString &reason)
{
    // Once the plan has ended, a lost link changes nothing.
    if (ended)
        return;
    override = LinkLost;
    lostReason = reason.isEmpty() ? QStringLiteral("connection lost") : reason;
    // With a task running, the plan ends later through taskEnded(), which sees the override; with
    // none running, it ends here at once.
    if (current != nullptr)
        service->cancelTask();
    else
        end(LinkLost);
}

void TaskRunner::startNext()
{
    ++stepIndex;
    // The index is raised first, and callers reach this line only while another step exists: from
    // start() at -1 with a non-empty plan, or from taskEnded() after checking stepIndex + 1 <
    // size.
    const TaskStep &step = plan.steps.at(stepIndex);
    QString problem;
    BaseTask *task = step.make(deviceFor(step.target, service), &problem);
    if (task == nullptr) {
        emit refused(problem);
        end(Refused);
        return;
    }
    // The relaying station is set only on node tasks, and only when the plan names one.
    if (step.target.kind == DEVICE_NODE && !plan.via.isEmpty())
        task->setDeployId(plan.via);
    current = task;
    // The per-task state is reset so that blocksSent(), framesReceived() and the result cover this
    // task alone.
    messages = QJsonArray();
    sent = 0;
    received = 0;
    frames.clear();
    if (auto *upgrade = qobject_cast<UpgradeTask *>(task))
        progress = std::make_unique<UpgradeProgress>(upgrade->getFrameCount());
    else
        progress.reset();
    clock.start();
    // The watch runs only for a positive idle time; for example, 30 seconds arms it for 30000 ms.
    if (plan.idleSeconds > 0)
        idleWatch.start(plan.idleSeconds * 1000);
    // The task is made current before it is handed over, so any signal the service gives for it
    // already matches `current`.
    service->addTask(task);
}

void TaskRunner::started(BaseTask *task)
{
    if (task == current)
        emit taskStarted(task);
}

void TaskRunner::message(BaseTask *task, const QString &text)
{
    if (task != current)
        return;
    // Progress of the task itself, not the reports stations keep sending,
    // shows that the device is still there.
    if (idleWatch.isActive())
        idleWatch.start();
    // A progress line that UpgradeProgress accepts is reported as progress only, and is kept
    // neither in the messages nor in taskMessage().
    if (progress && progress->update(text)) {
        emit upgradeProgressed(*progress);
        return;
    }
    // A relayed transfer repeats the station's acknowledgement for every
    // packet; the result keeps it once.
    if (messages.isEmpty() || messages.last().toString() != text)
        messages.append(text);
    emit taskMessage(task, text);
}

void TaskRunner::taskEnded(BaseTask *task)
{
    if (task != current)
        return;
    current = nullptr;
    idleWatch.stop();
    TaskResult result = TaskResult::of(command, task, frames);
    // Giving up takes precedence over a lost link, and clears the values, which a silent device
    // did not confirm.
    if (gaveUp) {
        result.state = STATE_TIMEOUT;
        result.content = QString::fromUtf8(GAVE_UP_CONTENT);
        result.values = QJsonObject();
    } else if (override == LinkLost && result.state == STATE_CANCELLED) {
        // Cancelled by us because the link went: nobody asked for it.
        result.linkLost = lostReason;
        result.content = QStringLiteral("连接断开：%1").arg(lostReason);
    }
    result.messages = messages;
    if (progress)
        result.progress = progress->toJson();
    result.seconds = clock.elapsed() / 1000.0;
    emit taskFinished(result);
    // An override ends the plan whatever the task's state. Otherwise the next step starts only
    // after a done task; for example, in a two-step plan a done step 0 goes on to step 1.
    if (override >= 0)
        end(Outcome(override));
    else if (result.state == STATE_DONE && stepIndex + 1 < plan.steps.size())
        startNext();
    else
        end(outcomeOf(result.state));
}

// The device stayed silent too long: the task is cancelled and reported as
// the time-out it is.
void TaskRunner::giveUp()
{
    // With no task running there is nothing to give up on, and neither the flag nor the override
    // is set.
    if (current == nullptr)
        return;
    gaveUp = true;
    override = TimedOut;
    service->cancelTask();
}

void TaskRunner::end(Outcome outcome)
{
    // end() can be reached several times, from refused, linkLost() and taskEnded(); only the first
    // call disconnects and emits.
    if (ended)
        return;
    ended = true;
    disconnect(service, nullptr, this, nullptr);
    // Disconnecting here keeps later tasks on a shared service from reaching this runner.
    disconnect(service->getConnectionManager(), nullptr, this, nullptr);
    emit finished(outcome);
}
