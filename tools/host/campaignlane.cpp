/*
 * Carries a campaign's action to the devices queued on one lane, one device and one task at a
 * time. enqueue adds a device and starts work when nothing runs; next takes the first waiting
 * device into CheckBefore. run builds a TaskRunner for that step's command on the service for the
 * device's station. stepFinished, called when the runner ends, either picks the following step or
 * ends the device through finishDevice, which then moves on to the next device. The runner's
 * taskFinished and refused signals fill lastResult before finished arrives, so stepFinished judges
 * each step by it.
 */
#include "campaignlane.h"

#include "argcheck.h"

namespace {

// Gives the state words, then ': ' and the content when there is any, as a device's failure
// reason.
QString failureText(const TaskResult &result)
{
    const QString words = result.shownStateWords();
    return result.content.isEmpty() ? words : words + QStringLiteral(": ") + result.content;
}

} // namespace

CampaignLane::CampaignLane(ServiceFor services, const CampaignAction &action, const ConnectionChoice &connection,
                           int idleSeconds, QObject *parent)
    : QObject(parent), services(std::move(services)), action(action), connection(connection), idleSeconds(idleSeconds)
{
}

CampaignLane::~CampaignLane() = default;

void CampaignLane::enqueue(const CampaignDevice &device)
{
    // Work starts here only when no task is under way; otherwise stepFinished reaches this device
    // through next.
    waiting << device;
    if (!runner)
        next();
}

void CampaignLane::stop()
{
    // The device under way keeps going. idle is emitted here only when nothing runs; otherwise
    // next emits it once that device ends and finds the queue empty.
    waiting.clear();
    if (!runner)
        emit idle();
}

void CampaignLane::connectionLost(ZIVAvovada *lost, const QString &reason)
{
    // A lost link matters only when it belongs to the service the current task runs on.
    if (runner && service == lost)
        runner->linkLost(reason);
}

QString CampaignLane::stationOf(const CampaignDevice &device)
{
    return device.kind == QLatin1String("station") ? device.id : device.station;
}

void CampaignLane::next()
{
    if (waiting.isEmpty()) {
        emit idle();
        return;
    }
    current = waiting.takeFirst();
    emit deviceStarting(current);
    run(CheckBefore);
}

void CampaignLane::run(Step next)
{
    step = next;
    const DeviceType kind = parseKind(current.kind);
    // Both reads come from action.check; only Act sends the action's own command.
    const CommandRequest request = step == Act ? action.request(connection, kind, current.id, current.station)
                                               : action.check(connection, kind, current.id, current.station);
    if (request.command.isEmpty()) {
        // Nothing to read: the device's acknowledgement of the action is
        // all there is.
        if (step == CheckBefore)
            run(Act);
        else
            finishDevice(QStringLiteral("done"));
        return;
    }
    CommandRequest limited = request;
    // A positive idleSeconds overrides the command's own limit; 0 or less keeps it. Only the plan
    // is built from the limited copy; the runner gets request.command.
    if (idleSeconds > 0)
        limited.idleSeconds = idleSeconds;
    // Looked up for every task: a station that dialled in again has a new
    // service.
    const QString station = stationOf(current);
    service = services(station);
    // With no service the device fails without any task. The reason names its station, or direct
    // reach when it has none, followed by the unreachable text when that is set.
    if (service == nullptr) {
        QString reason = station.isEmpty() ? QStringLiteral("no connection reaches the device directly")
                                           : QStringLiteral("station %1 is not connected").arg(station);
        if (!unreachable.isEmpty())
            reason += QStringLiteral(" (%1)").arg(unreachable);
        finishDevice(QStringLiteral("failed"), reason);
        return;
    }
    Plan plan;
    // A request no plan can be made from fails this device only, and the lane moves on.
    try {
        plan = makePlan(limited);
    } catch (const UsageError &error) {
        finishDevice(QStringLiteral("failed"), error.text);
        return;
    }
    runner = std::make_unique<TaskRunner>(request.command, plan, service);
    connect(runner.get(), &TaskRunner::taskFinished, this, [this](const TaskResult &result) {
        lastResult = result;
        // The written text is passed on only for the runner's last step.
        emit taskEnded(result, runner->onLastStep() ? runner->written() : QString());
    });
    connect(runner.get(), &TaskRunner::refused, this, [this](const QString &problem) {
        lastResult = TaskResult();
        lastResult.state = STATE_FAILED;
        lastResult.content = problem;
    });
    connect(runner.get(), &TaskRunner::finished, this, &CampaignLane::stepFinished);
    runner->start();
}

void CampaignLane::stepFinished(TaskRunner::Outcome outcome)
{
    // The runner is still telling its end: it goes once it has.
    runner.release()->deleteLater();
    QString seen;
    switch (step) {
    case CheckBefore:
        if (outcome != TaskRunner::Done) {
            finishDevice(QStringLiteral("failed"), failureText(lastResult));
            return;
        }
        // The action is already in effect, so the device is done without acting and reports the
        // same reading before and after.
        if (action.applied(lastResult, &seen)) {
            current.versionBefore = seen;
            current.versionAfter = seen;
            finishDevice(QStringLiteral("done"));
            return;
        }
        // The before reading is kept so the report can show what changed.
        current.versionBefore = seen;
        run(Act);
        return;
    case Act:
        if (outcome != TaskRunner::Done) {
            finishDevice(QStringLiteral("failed"), failureText(lastResult));
            return;
        }
        run(CheckAfter);
        return;
    case CheckAfter:
        if (outcome != TaskRunner::Done) {
            // The device counts as failed, but the reason says the action itself went through and
            // only the read after it did not.
            finishDevice(QStringLiteral("failed"), QStringLiteral("not verified: ") + failureText(lastResult));
            return;
        }
        const bool took = action.applied(lastResult, &seen);
        current.versionAfter = seen;
        if (took)
            finishDevice(QStringLiteral("done"));
        else
            finishDevice(QStringLiteral("failed"), QStringLiteral("read back %1 after the action").arg(seen));
        return;
    }
}

void CampaignLane::finishDevice(const QString &state, const QString &reason)
{
    current.state = state;
    current.reason = reason;
    emit deviceEnded(current);
    // Each device's end starts the next one, so the lane works through its whole queue by this
    // chain until it is empty.
    next();
}
