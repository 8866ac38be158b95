#include "tasksession.h"

#include <QJsonObject>
#include <QRegularExpression>

#include "argcheck.h"
#include "exitcodes.h"
#include "output.h"
#include "registerdump.h"
#include "core/device/device.h"
#include "core/task/basetask.h"
#include "core/task/readcachetask.h"
#include "core/task/scanidtask.h"

namespace {

constexpr int PROGRESS_BAR_WIDTH = 24;

int exitCodeOf(TaskRunner::Outcome outcome)
{
    switch (outcome) {
    case TaskRunner::Done:
        return ExitCode::Done;
    case TaskRunner::TimedOut:
        return ExitCode::TimedOut;
    case TaskRunner::Cancelled:
        return ExitCode::Cancelled;
    case TaskRunner::Refused:
        return ExitCode::Usage;
    case TaskRunner::LinkLost:
        return ExitCode::Unavailable;
    }
    return ExitCode::Cancelled;
}

QString plural(int count, const QString &word)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(word, count == 1 ? QString() : QStringLiteral("s"));
}

// The node list marks lines with <blue> (no position) and <red> (not
// alive); a terminal shows them in colour.
QString colourMarks(const QString &content)
{
    static const struct {
        QString mark;
        QString colour;
    } marks[] = {{QStringLiteral("<blue>"), QStringLiteral("\x1b[34m")},
                 {QStringLiteral("<red>"), QStringLiteral("\x1b[31m")}};
    QStringList lines = content.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        for (const auto &entry : marks) {
            if (line.endsWith(entry.mark)) {
                line = entry.colour + line.left(line.length() - entry.mark.length()) + QStringLiteral("\x1b[0m");
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// A scan reports each ID that answers as a message of its own.
bool isDeviceId(const QString &text)
{
    static const QRegularExpression id(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-F]{4}(?:[0-9A-F]{2})?")));
    return id.match(text).hasMatch();
}

} // namespace

TaskSession::TaskSession(Output *out, const QString &command, const Plan &plan, QObject *parent)
    : Activity(parent), out(out), command(command), sensitiveTraffic(plan.sensitiveTraffic), runner(command, plan)
{
    connect(&runner, &TaskRunner::taskStarted, this, &TaskSession::taskStarted);
    connect(&runner, &TaskRunner::taskMessage, this, &TaskSession::taskMessage);
    connect(&runner, &TaskRunner::upgradeProgressed, this, &TaskSession::showProgress);
    connect(&runner, &TaskRunner::taskFinished, this, &TaskSession::taskFinished);
    connect(&runner, &TaskRunner::traffic, this, &TaskSession::traffic);
    connect(&runner, &TaskRunner::refused, this, &TaskSession::refused);
    connect(&runner, &TaskRunner::finished, this, &TaskSession::end);
}

void TaskSession::start()
{
    runner.start();
}

void TaskSession::interrupt()
{
    if (runner.isRunning()) {
        runner.cancel();
        return;
    }
    out->cancelled(command);
    end(TaskRunner::Cancelled);
}

void TaskSession::connectionLost(const QString &reason)
{
    out->error(reason);
    runner.linkLost(reason);
}

void TaskSession::taskStarted(BaseTask *task)
{
    if (!task->getInitMsg().isEmpty())
        out->info(task->getInitMsg());
    if (task->getSendType() == 1) {
        out->info(QStringLiteral("(waiting for %1 %2 to transmit: the command answers its next frame)")
                      .arg(kindName(task->getDevice()->getType()), task->getDevice()->id));
    }
}

void TaskSession::taskMessage(BaseTask *task, const QString &text)
{
    // The dump of a register read comes with the task's result, masked
    // where the APN password may be.
    if (qobject_cast<ReadCacheTask *>(task) != nullptr && RegisterDump::isDump(text))
        return;
    // The IDs of a scan are what the command is for, so -q keeps them.
    if (qobject_cast<ScanIdTask *>(task) != nullptr && isDeviceId(text)) {
        if (!out->json())
            out->result(text);
        return;
    }
    // A relayed transfer repeats the station's acknowledgement for every packet.
    if (text == lastShownMessage)
        return;
    lastShownMessage = text;
    out->info(text);
}

// A terminal shows a bar that moves; a log or a pipe gets a line per tenth.
void TaskSession::showProgress(const UpgradeProgress &progress)
{
    if (out->json() || out->quiet())
        return;
    if (out->terminal()) {
        out->progress(progress.bar(PROGRESS_BAR_WIDTH) + progress.figures());
    } else if (progress.tenth() > shownTenth) {
        shownTenth = progress.tenth();
        out->progress(QStringLiteral("upgrade: ") + progress.figures());
    }
}

void TaskSession::taskFinished(const TaskResult &finished)
{
    TaskResult result = finished;
    requests.finish(&result);
    maybeApplied = maybeApplied || result.maybeApplied;
    out->endProgress();
    if (out->json()) {
        QJsonObject object = result.toJson();
        if (out->verbose())
            object.insert(QStringLiteral("traffic"), trafficLog);
        out->object(object);
    } else {
        // -q keeps to the command's own result: not the read that prepares
        // a write, unless that read is where the command stopped.
        const bool preparing = !runner.onLastStep() && result.state == STATE_DONE;
        // The dump is what regs is for: -q keeps it alone.
        const bool dumped = result.values.contains(QStringLiteral("registers"));
        if (dumped)
            out->result(RegisterDump::of(result.values));
        if (!result.content.isEmpty() && !(out->quiet() && (preparing || dumped)))
            out->result(shownContent(result.content));
        if (runner.onLastStep() && result.state == STATE_DONE && !runner.written().isEmpty())
            out->result(QStringLiteral("written: ") + runner.written());
        out->info(statistics(result));
    }
    // The next task, if any, starts afresh.
    lastShownMessage.clear();
    trafficLog = QJsonArray();
    shownTenth = -1;
}

void TaskSession::traffic(bool sent, const QByteArray &bytes)
{
    if (sent)
        requests.sent(runner.currentTask(), bytes);
    if (!out->verbose() || ended)
        return;
    if (out->json())
        trafficLog.append(Output::trafficObject(sent, bytes, sensitiveTraffic));
    else
        out->result(Output::trafficLine(sent, bytes, sensitiveTraffic));
}

void TaskSession::refused(const QString &problem)
{
    out->error(problem);
}

void TaskSession::end(TaskRunner::Outcome outcome)
{
    if (ended)
        return;
    ended = true;
    emit finished(maybeApplied ? ExitCode::MaybeApplied : exitCodeOf(outcome));
}

QString TaskSession::statistics(const TaskResult &result) const
{
    return QStringLiteral("-- %1 after %2 s, %3 sent, %4 received")
        .arg(result.shownStateWords())
        .arg(result.seconds, 0, 'f', 2)
        .arg(plural(runner.blocksSent(), QStringLiteral("block")),
             plural(runner.framesReceived(), QStringLiteral("frame")));
}

QString TaskSession::shownContent(const QString &content) const
{
    return out->terminal() ? colourMarks(content) : content;
}
