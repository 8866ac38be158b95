#include "workbench.h"

#include "link.h"
#include "plan.h"
#include "traffictap.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/basetask.h"
#include "core/task/zivavovada.h"

namespace {

// A TCP server waits for stations as long as the window stays connected.
constexpr int LISTEN_SECONDS = 24 * 3600;

TaskOutcome outcomeOf(TaskRunner::Outcome outcome)
{
    switch (outcome) {
    case TaskRunner::Done:
        return TaskOutcome::Done;
    case TaskRunner::TimedOut:
        return TaskOutcome::TimedOut;
    case TaskRunner::Cancelled:
        return TaskOutcome::Cancelled;
    case TaskRunner::Refused:
    case TaskRunner::LinkLost:
        break;
    }
    return TaskOutcome::Failed;
}

// The host layer's reasons are phrases; the window shows them as sentences.
QString sentence(const QString &phrase)
{
    return phrase.isEmpty() ? phrase : phrase.at(0).toUpper() + phrase.mid(1);
}

// Commands that only ask the device; stopping one leaves nothing behind.
bool onlyReads(const CommandRequest &request)
{
    static const QStringList reading = {QStringLiteral("scan"), QStringLiteral("read"), QStringLiteral("state"),
                                        QStringLiteral("regs"), QStringLiteral("nodes"), QStringLiteral("apn")};
    if (request.command == QLatin1String("net-sleep"))
        return request.args.size() <= 1;   // the station's ID alone asks for the time left
    return reading.contains(request.command);
}

} // namespace

Workbench::Workbench(QObject *parent)
    : QObject(parent), tap(new TrafficTap(this))
{
}

Workbench::~Workbench()
{
    // Whoever listens may be half gone by now.
    blockSignals(true);
    closeLink();
}

void Workbench::openLink(const ConnectionChoice &chosen)
{
    closeLink();
    choice = chosen;
    if (choice.kind == ConnectionChoice::Listen)
        choice.waitSeconds = LISTEN_SECONDS;
    link = new Link(choice, this);
    connect(link, &Link::ready, this, [this]() { setLinkState(Open, tr("Connected: %1").arg(describeLink())); });
    connect(link, &Link::failed, this, [this](const QString &reason) {
        dropLink(reason);
        setLinkState(Closed, tr("Connection failed: %1").arg(reason));
    });
    connect(link, &Link::lost, this, [this](const QString &reason) {
        const QString text = sentence(reason);
        dropLink(text);
        setLinkState(Lost, text);
    });
    connect(link, &Link::stationsGone, this, &Workbench::stationsGone);
    if (choice.kind == ConnectionChoice::Listen)
        connect(ZIVAvovada::getInstance()->getConnectionManager(), &KTConnectionManager::sigConnectionCome, link,
                [this]() { stationCame(); });
    setLinkState(Opening, choice.kind == ConnectionChoice::Listen
                              ? tr("Waiting for a station to dial in on port %1").arg(choice.port)
                              : tr("Connecting: %1").arg(describeLink()));
    link->open();
}

void Workbench::closeLink()
{
    if (link == nullptr)
        return;
    dropLink(tr("The connection was closed."));
    setLinkState(Closed, tr("Not connected"));
}

bool Workbench::run(CommandRequest wanted, UsageError *refusal)
{
    if (runner != nullptr) {
        *refusal = UsageError{tr("a task is running: wait for it or cancel it")};
        return false;
    }
    if (state != Open) {
        *refusal = UsageError{tr("not connected")};
        return false;
    }
    wanted.connection = choice;
    Plan plan;
    try {
        plan = makePlan(wanted);
    } catch (const UsageError &error) {
        *refusal = error;
        return false;
    }
    request = wanted;
    lastContent.clear();
    problem.clear();
    tap->setHidingData(plan.sensitiveTraffic);
    runner = new TaskRunner(request.command, plan, this);
    connect(runner, &TaskRunner::taskStarted, this, [this](BaseTask *task) {
        emit taskStarted(task->getInitMsg(), task->getLongestDuration());
    });
    connect(runner, &TaskRunner::taskMessage, this, [this](BaseTask *, const QString &text) { emit taskMessage(text); });
    connect(runner, &TaskRunner::upgradeProgressed, this, &Workbench::upgradeProgressed);
    connect(runner, &TaskRunner::taskFinished, this, &Workbench::onTaskFinished);
    connect(runner, &TaskRunner::refused, this, [this](const QString &text) { problem = text; });
    connect(runner, &TaskRunner::finished, this, &Workbench::onFinished);
    emit busyChanged(true);
    emit commandStarted(request);
    runner->start();
    return true;
}

void Workbench::cancel()
{
    if (runner != nullptr)
        runner->cancel();
}

QString Workbench::interruptionRisk() const
{
    if (runner == nullptr || onlyReads(request))
        return QString();
    if (request.command.contains(QLatin1String("upgrade")))
        return tr("The device may be left half-upgraded, with an image it cannot start: "
                  "upgrade it again before it goes back into service.");
    if (request.command == QLatin1String("change-id"))
        return tr("The device may answer to its old ID or to the new one: scan to find it.");
    return tr("The change may be made only in part: read the device back to check it.");
}

// The server keeps listening, but the command's station is gone: it ends
// now, as it would with any lost link, and the lamp leaves green until a
// station dials in again.
void Workbench::stationsGone(const QString &reason)
{
    const QString text = sentence(reason);
    if (runner != nullptr) {
        problem = text;
        runner->linkLost(text);
    }
    setLinkState(Opening, tr("%1; waiting for a station to dial in on port %2").arg(text).arg(choice.port));
}

void Workbench::stationCame()
{
    if (state == Opening && link != nullptr)
        setLinkState(Open, tr("Connected: %1").arg(describeLink()));
}

void Workbench::setLinkState(LinkState newState, const QString &text)
{
    state = newState;
    emit linkStateChanged(newState, text);
}

// The running command ends as failed, never as done: nothing more can
// arrive for it.
void Workbench::dropLink(const QString &reason)
{
    if (runner != nullptr) {
        problem = reason;
        runner->linkLost();
    }
    if (link != nullptr) {
        link->close();
        link->deleteLater();
        link = nullptr;
    }
}

void Workbench::onTaskFinished(const TaskResult &result)
{
    lastContent = result.content;
    emit taskFinished(result);
}

void Workbench::onFinished(TaskRunner::Outcome outcome)
{
    tap->setHidingData(false);
    runner->deleteLater();
    runner = nullptr;
    const bool early = outcome == TaskRunner::Refused || outcome == TaskRunner::LinkLost;
    // Copies: a listener may start the next command, which resets these.
    const CommandRequest finished = request;
    const QString text = early ? problem : lastContent;
    emit busyChanged(false);
    emit commandFinished(finished, outcomeOf(outcome), text);
}

QString Workbench::describeLink() const
{
    switch (choice.kind) {
    case ConnectionChoice::Sim:
        return tr("built-in simulator (simulated devices)");
    case ConnectionChoice::Serial:
        return tr("serial port %1, %2 baud").arg(choice.portName).arg(choice.baudRate);
    case ConnectionChoice::Listen:
        return tr("TCP server on port %1").arg(choice.port);
    default:
        return QStringLiteral("%1:%2").arg(choice.host).arg(choice.port);
    }
}
