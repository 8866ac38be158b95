/*
 * Runs one station connection's commands one at a time. enqueue appends a job and starts it when
 * nothing runs; startNextJob takes the first waiting job and builds a TaskRunner on this
 * connection's task service. The runner's signals collect step results, progress and refusal text
 * until its finished signal calls jobFinished. jobFinished builds one result, emits jobDone, and
 * then deletes the queue after abandon, emits drained, or schedules the next job. Refused and
 * cancelled waiting jobs are answered through jobDone as well.
 */
#include "stationqueue.h"

#include <QLoggingCategory>
#include <QTimer>

#include "stationlink.h"
#include "upgradeprogress.h"

namespace {
Q_LOGGING_CATEGORY(lcStationQueue, "parklink.gateway.stationqueue", QtInfoMsg)

const char LINK_LOST_STATE[] = "STATE_LINK_LOST";
const char CANCELLED_STATE[] = "STATE_CANCELLED";

// A `state` label lets a receiver tell a lost link or a cancellation apart from other errors; a
// null `state` leaves the key out.
QJsonObject errorResult(const QString &command, const QString &text, const char *state)
{
    QJsonObject result{{QStringLiteral("command"), command}, {QStringLiteral("error"), text}};
    if (state != nullptr)
        result.insert(QStringLiteral("state"), QLatin1String(state));
    return result;
}
} // namespace

// The link is a child of this object and becomes the manager's connection; the task service runs
// on that manager and the given device manager.
StationQueue::StationQueue(KTTcpServer *server, const QString &clientKey, DeviceManager *devices, QObject *parent)
    : QObject(parent), link(new StationLink(server, clientKey, this)), service(&manager, devices)
{
    manager.setConn(link);
    manager.open();
    // The timer covers one whole job and is started again for each job in startNextJob.
    timeLimit.setSingleShot(true);
    connect(&timeLimit, &QTimer::timeout, this, &StationQueue::timeLimitReached);
}

StationQueue::~StationQueue()
{
    // The order matters: the runner is destroyed before the connection manager is closed.
    runner.reset();
    manager.close();
}

void StationQueue::enqueue(const Job &newJob)
{
    // Once abandoned, every new job is answered at once as a lost link instead of being queued.
    if (!abandonReason.isEmpty()) {
        refuse(newJob, abandonReason, LINK_LOST_STATE);
        return;
    }
    // Only waiting jobs count, not the running one. With 16 waiting the next one is refused, so
    // pending() can reach 17. Such a refusal carries no state label.
    if (queue.size() >= MAX_WAITING) {
        refuse(newJob, QStringLiteral("station %1 has %2 commands waiting already: try again when one has its result")
                           .arg(newJob.stationId).arg(queue.size()));
        return;
    }
    queue.append(newJob);
    // With no runner, nothing is running and the job starts now; otherwise it waits for
    // jobFinished.
    if (!runner)
        startNextJob();
}

bool StationQueue::cancel(const QString &request, const QString &reason)
{
    // Only the first waiting job with this request ID is taken out and answered as cancelled.
    for (int i = 0; i < queue.size(); ++i) {
        if (queue.at(i).request == request) {
            refuse(queue.takeAt(i), reason, CANCELLED_STATE);
            return true;
        }
    }
    if (!runner || job.request != request)
        return false;
    // For the running job, `reason` becomes `problem` so that jobFinished puts it in the result;
    // the answer comes only when the runner finishes.
    problem = reason;
    runner->cancel();
    return true;
}

void StationQueue::deliver(const FrameStruct &frame)
{
    link->receive(frame);
}

void StationQueue::abandon(const QString &reason)
{
    // abandonReason is set first, so a job enqueued from a jobDone handler during the loop below
    // is refused too. The copy lets the queue be empty before any signal goes out.
    abandonReason = reason;
    const QList<Job> waiting = queue;
    queue.clear();
    for (const Job &left : waiting)
        refuse(left, reason, LINK_LOST_STATE);
    // With a running job, the queue stays until jobFinished deletes it; with none, it is deleted
    // from the event loop now.
    if (runner)
        runner->linkLost(reason);
    else
        deleteLater();
}

void StationQueue::startNextJob()
{
    // Called both directly and from a zero-delay timer, so it checks again that nothing runs and
    // something waits.
    if (runner || queue.isEmpty())
        return;
    job = queue.takeFirst();
    // Per-job state starts fresh; lastPercent at -1 lets the first progress report through.
    steps = QJsonArray();
    problem.clear();
    lastPercent = -1;
    qCInfo(lcStationQueue).noquote() << QStringLiteral("request %1: %2").arg(job.request, job.command);
    runner = std::make_unique<TaskRunner>(job.command, job.plan, &service);
    connect(runner.get(), &TaskRunner::taskFinished, this, &StationQueue::stepFinished);
    connect(runner.get(), &TaskRunner::upgradeProgressed, this, &StationQueue::upgradeProgressed);
    // A refusal only records its text; the job still ends through finished.
    connect(runner.get(), &TaskRunner::refused, this, [this](const QString &text) { problem = text; });
    connect(runner.get(), &TaskRunner::finished, this, &StationQueue::jobFinished);
    // A limit of 0 means none. For example, 90 s starts the timer at 90000 ms.
    if (job.timeLimitSeconds > 0)
        timeLimit.start(job.timeLimitSeconds * 1000);
    runner->start();
}

void StationQueue::stepFinished(const TaskResult &result)
{
    steps.append(result.toJson());
}

void StationQueue::upgradeProgressed(const UpgradeProgress &progress)
{
    // Progress goes out only when the percentage moves: reports of 41, 41 and 42 emit twice.
    if (progress.percent() == lastPercent)
        return;
    lastPercent = progress.percent();
    QJsonObject figures = progress.toJson();
    figures.insert(QStringLiteral("percent"), lastPercent);
    emit jobProgress(job.request, job.stationId, figures);
}

// The whole command took longer than it may: it ends as a time-out, with
// what its tasks had done so far.
void StationQueue::timeLimitReached()
{
    if (!runner)
        return;
    // Set before giving up, so jobFinished puts it in the result.
    problem = QStringLiteral("no result within the request's time limit of %1 s").arg(job.timeLimitSeconds);
    runner->giveUp();
}

void StationQueue::jobFinished(TaskRunner::Outcome outcome)
{
    timeLimit.stop();
    // The runner is still on the stack of its own signal.
    runner.release()->deleteLater();
    // With no step results, the result is the error object made from `problem`. Otherwise it is
    // the last step's object; with three steps, that object also gets all three under "steps".
    QJsonObject result = steps.isEmpty() ? errorResult(job.command, problem, nullptr) : steps.last().toObject();
    if (steps.size() > 1)
        result.insert(QStringLiteral("steps"), steps);
    // The error is added only when there are steps (without them it is already there) and the
    // runner did not end Done. For example, a time-out after two steps gives the second step's
    // object with "error" set to the time-limit text.
    if (!problem.isEmpty() && !steps.isEmpty() && outcome != TaskRunner::Done)
        result.insert(QStringLiteral("error"), problem);
    qCInfo(lcStationQueue).noquote() << QStringLiteral("request %1 ended").arg(job.request);
    emit jobDone(job.request, job.stationId, result);
    // After abandon, the queue deletes itself once its running job is answered; there is no
    // drained signal and no next job.
    if (!abandonReason.isEmpty())
        deleteLater();
    else if (queue.isEmpty())
        emit drained();
    else
        // From the event loop, so that a long queue never deepens the stack.
        QTimer::singleShot(0, this, &StationQueue::startNextJob);
}

// Only answers; callers remove the job from the queue themselves.
void StationQueue::refuse(const Job &refused, const QString &text, const char *state)
{
    emit jobDone(refused.request, refused.stationId, errorResult(refused.command, text, state));
}
