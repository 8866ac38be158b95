#include "workbench.h"

#include "link.h"
#include "plan.h"
#include "traffictap.h"
#include "core/task/basetask.h"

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
    emit busyChanged(false);
    emit commandFinished(request, outcomeOf(outcome), early ? problem : lastContent);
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
