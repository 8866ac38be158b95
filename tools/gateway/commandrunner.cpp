/*
 * Runs queued jobs one at a time against one station's connection manager, each job as the list of
 * task steps its plan holds. A step builds a task for its target device and runs it until its
 * state reaches STATE_DONE or beyond, driven by frames through deliver() and by a 10 ms poll; both
 * collect the task's messages and check whether it ended. finishStep either starts the next step
 * or ends the job with the last step's result, and endJob starts the next queued job from the
 * event loop. abandon() ends waiting jobs at once and cancels the running task, and every later
 * enqueue is answered with the same error.
 */
#include "commandrunner.h"

#include <QLoggingCategory>

#include "connection/kttcpserver.h"
#include "core/device/device.h"
#include "core/device/devicemanager.h"
#include "core/task/basetask.h"
#include "stationlink.h"
#include "taskresult.h"

namespace {
Q_LOGGING_CATEGORY(lcCommandRunner, "parklink.gateway.commandrunner", QtInfoMsg)

// How often a running task is looked at: its timers end it without telling.
const int POLL_MS = 10;

// A target kind outside these three cases gives nullptr, which is handed on to the step's factory
// as it is.
Device *deviceFor(DeviceManager *devices, const Target &target)
{
    switch (target.kind) {
    case DEVICE_STATION:
        return devices->getStation(target.id);
    case DEVICE_NODE:
        return devices->getNode(target.id);
    case DEVICE_DTU:
        return devices->getDtu(target.id);
    }
    return nullptr;
}

// The shape of every job that cannot run or is abandoned: the command name and the error text.
QJsonObject errorResult(const QString &command, const QString &text)
{
    return {{QStringLiteral("command"), command}, {QStringLiteral("error"), text}};
}
} // namespace

CommandRunner::CommandRunner(KTTcpServer *server, const QString &clientKey, DeviceManager *devices, QObject *parent)
    : QObject(parent), devices(devices)
{
    // The manager is given its link and opened here, before any task is set to send through it;
    // the poll timer starts only with a step.
    manager.setConn(new StationLink(server, clientKey));
    manager.open();
    pollTimer.setInterval(POLL_MS);
    connect(&pollTimer, &QTimer::timeout, this, [this] {
        takeMessage();
        checkEnd();
    });
    idleWatch.setSingleShot(true);
    connect(&idleWatch, &QTimer::timeout, this, &CommandRunner::giveUp);
}

CommandRunner::~CommandRunner()
{
    // A task never outlives the manager it sends through.
    delete task;
    manager.close();
}

void CommandRunner::enqueue(const Job &newJob)
{
    // Once abandoned, a runner never runs another job: each new one is answered at once, so its
    // request still gets exactly one result.
    if (!abandonReason.isEmpty()) {
        emit jobDone(newJob.request, errorResult(newJob.command, abandonReason));
        return;
    }
    queue.append(newJob);
    // While a job runs, the new one waits; endJob starts it later.
    if (!jobRunning)
        startNextJob();
}

void CommandRunner::deliver(const FrameStruct &frame)
{
    // Frames arriving while no task is running are dropped; the task gets a copy, leaving the
    // caller's frame untouched.
    if (task == nullptr || task->getState() != STATE_RUNNING)
        return;
    FrameStruct copy = frame;
    task->process(copy);
    // A frame may give the task a message or end it, so both are checked at once instead of on the
    // next poll.
    takeMessage();
    checkEnd();
}

void CommandRunner::abandon(const QString &reason)
{
    abandonReason = reason;
    // Waiting jobs end now, in queue order; the running one ends through cancel and checkEnd, and
    // because abandonReason is already set, finishStep starts no further step and adds the reason
    // as the error.
    for (const Job &waiting : qAsConst(queue))
        emit jobDone(waiting.request, errorResult(waiting.command, reason));
    queue.clear();
    if (task != nullptr) {
        task->cancel();
        checkEnd();
    }
}

void CommandRunner::startNextJob()
{
    if (jobRunning || queue.isEmpty())
        return;
    job = queue.takeFirst();
    jobRunning = true;
    // Set to -1 so that startNextStep's increment lands on the first step.
    stepIndex = -1;
    steps = QJsonArray();
    qCInfo(lcCommandRunner).noquote() << QStringLiteral("request %1: %2").arg(job.request, job.command);
    startNextStep();
}

void CommandRunner::startNextStep()
{
    ++stepIndex;
    // The plan must hold a step at this index; the first call needs at least one step.
    const TaskStep &step = job.plan.steps.at(stepIndex);
    QString problem;
    // A nullptr task ends the whole job with the factory's problem text, and the remaining steps
    // never run.
    BaseTask *created = step.make(deviceFor(devices, step.target), &problem);
    if (created == nullptr) {
        endJob(errorResult(job.command, problem));
        return;
    }
    if (step.target.kind == DEVICE_NODE && !job.plan.via.isEmpty())
        created->setDeployId(job.plan.via);
    created->setConnectionManager(&manager);
    task = created;
    messages = QJsonArray();
    gaveUp = false;
    // Timed per step: an elapsed 2500 ms becomes 2.5 in that step's result.
    clock.start();
    // Zero or less means no idle watch; 30 gives a single-shot of 30000 ms, restarted by every
    // message.
    if (job.plan.idleSeconds > 0)
        idleWatch.start(job.plan.idleSeconds * 1000);
    // init may already produce a message or end the task, so both are checked right away.
    task->init();
    pollTimer.start();
    takeMessage();
    checkEnd();
}

void CommandRunner::takeMessage()
{
    // A message is taken once and cleared, so the same text is never appended twice.
    if (task == nullptr || task->getMessage().isEmpty())
        return;
    messages.append(task->getMessage());
    task->clearMessage();
    // Progress of the task itself shows the device is still there.
    if (idleWatch.isActive())
        idleWatch.start();
}

void CommandRunner::checkEnd()
{
    // Any state at or above STATE_DONE in the enum's order counts as ended.
    if (task != nullptr && task->getState() >= STATE_DONE)
        finishStep();
}

void CommandRunner::finishStep()
{
    // The timers stop first, and the task pointer is cleared before finish(), so no poll, time-out
    // or frame reaches a step that has ended.
    pollTimer.stop();
    idleWatch.stop();
    BaseTask *done = task;
    task = nullptr;
    done->finish();
    TaskResult result = TaskResult::of(job.command, done);
    // Deleted from the event loop, after its result has been read.
    done->deleteLater();
    result.messages = messages;
    result.seconds = clock.elapsed() / 1000.0;
    // A step the idle watch cut short reports a time-out, with a fixed time-out text as content,
    // instead of the cancelled state.
    if (gaveUp) {
        result.state = STATE_TIMEOUT;
        result.content = QStringLiteral("回应超时");
    }
    steps.append(result.toJson());
    // The next step starts only when this one ended done, a step remains and the runner is not
    // abandoned; with three steps and the second failing, the job ends with the second step's
    // object and two entries under "steps".
    if (result.state == STATE_DONE && stepIndex + 1 < job.plan.steps.size() && abandonReason.isEmpty()) {
        startNextStep();
        return;
    }
    QJsonObject object = result.toJson();
    // A single-step job answers with that step's object alone.
    if (steps.size() > 1)
        object.insert(QStringLiteral("steps"), steps);
    if (!abandonReason.isEmpty() && result.state == STATE_CANCELLED)
        object.insert(QStringLiteral("error"), abandonReason);
    endJob(object);
}

void CommandRunner::endJob(const QJsonObject &result)
{
    // Cleared before the signal, so a job enqueued from a jobDone slot starts directly.
    jobRunning = false;
    qCInfo(lcCommandRunner).noquote() << QStringLiteral("request %1 ended").arg(job.request);
    emit jobDone(job.request, result);
    // From the event loop, so that a long queue never deepens the stack.
    if (!queue.isEmpty())
        QTimer::singleShot(0, this, &CommandRunner::startNextJob);
}

// The device stayed silent too long: the task ends as the time-out it is.
void CommandRunner::giveUp()
{
    // A time-out with no task in hand does nothing.
    if (task == nullptr)
        return;
    // Set before cancel, so finishStep reports a time-out and not a cancellation.
    gaveUp = true;
    task->cancel();
    checkEnd();
}
