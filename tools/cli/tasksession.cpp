#include "tasksession.h"

#include <QJsonObject>

#include "argcheck.h"
#include "exitcodes.h"
#include "output.h"
#include "upgradeprogress.h"
#include "connection/ktconnectionmanager.h"
#include "core/device/device.h"
#include "core/device/devicemanager.h"
#include "core/task/basetask.h"
#include "core/task/scanidtask.h"
#include "core/task/upgradetask.h"
#include "core/task/zivavovada.h"

namespace {

struct StateText {
    int state;
    const char *name;
    const char *words;
    int exitCode;
};

const StateText STATES[] = {
    {STATE_NEW, "STATE_NEW", "not started", ExitCode::Cancelled},
    {STATE_RUNNING, "STATE_RUNNING", "running", ExitCode::Cancelled},
    {STATE_DONE, "STATE_DONE", "done", ExitCode::Done},
    {STATE_TIMEOUT, "STATE_TIMEOUT", "timed out", ExitCode::TimedOut},
    {STATE_CANCELLED, "STATE_CANCELLED", "cancelled", ExitCode::Cancelled},
    {STATE_FAILED, "STATE_FAILED", "failed", ExitCode::TimedOut},
};

const StateText &stateText(int state)
{
    for (const StateText &entry : STATES) {
        if (entry.state == state)
            return entry;
    }
    return STATES[0];
}

Device *deviceFor(const Target &target)
{
    DeviceManager *registry = ZIVAvovada::getInstance()->getDeviceManager();
    switch (target.kind) {
    case DEVICE_STATION:
        return registry->getStation(target.id);
    case DEVICE_NODE:
        return registry->getNode(target.id);
    case DEVICE_DTU:
        return registry->getDtu(target.id);
    }
    return nullptr;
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

} // namespace

TaskSession::TaskSession(Output *out, const QString &command, const Plan &plan, QObject *parent)
    : Activity(parent), out(out), command(command), plan(plan)
{
}

TaskSession::~TaskSession() = default;

void TaskSession::start()
{
    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *manager = service->getConnectionManager();
    connect(service, &ZIVAvovada::taskStarted, this, &TaskSession::taskStarted);
    connect(service, &ZIVAvovada::sendMessage, this, &TaskSession::taskMessage);
    connect(service, &ZIVAvovada::taskFinished, this, &TaskSession::taskFinished);
    connect(manager, &KTConnectionManager::sigDataSent, this,
            [this](ConnectionType, const QString &, const QByteArray &bytes) { traffic(true, bytes); });
    connect(manager, &KTConnectionManager::sigDataCome, this,
            [this](ConnectionType, const QString &, const QByteArray &bytes) { traffic(false, bytes); });
    connect(manager, &KTConnectionManager::sigFrameCome, this, [this]() { ++framesReceived; });
    idleWatch.setSingleShot(true);
    connect(&idleWatch, &QTimer::timeout, this, &TaskSession::giveUp);
    startNext();
}

void TaskSession::interrupt()
{
    if (current != nullptr) {
        ZIVAvovada::getInstance()->cancelTask();
        return;
    }
    out->json() ? out->object({{QStringLiteral("command"), command},
                               {QStringLiteral("state"), QLatin1String(stateText(STATE_CANCELLED).name)},
                               {QStringLiteral("content"), QStringLiteral("操作取消")}})
                : out->result(QStringLiteral("操作取消"));
    end(ExitCode::Cancelled);
}

void TaskSession::connectionLost(const QString &reason)
{
    out->error(reason);
    exitOverride = ExitCode::Unavailable;
    if (current != nullptr)
        ZIVAvovada::getInstance()->cancelTask();
    else
        end(ExitCode::Unavailable);
}

void TaskSession::startNext()
{
    ++stepIndex;
    const TaskStep &step = plan.steps.at(stepIndex);
    Device *device = deviceFor(step.target);
    QString problem;
    BaseTask *task = step.make(device, &problem);
    if (task == nullptr) {
        out->error(problem);
        end(ExitCode::Usage);
        return;
    }
    if (step.target.kind == DEVICE_NODE && !plan.via.isEmpty())
        task->setDeployId(plan.via);
    current = task;
    messages = QJsonArray();
    lastShownMessage.clear();
    trafficLog = QJsonArray();
    blocksSent = 0;
    framesReceived = 0;
    if (auto *upgrade = qobject_cast<UpgradeTask *>(task); upgrade != nullptr && !out->json() && !out->quiet())
        progress = std::make_unique<UpgradeProgress>(out, upgrade->getFrameCount());
    else
        progress.reset();
    clock.start();
    if (plan.idleSeconds > 0)
        idleWatch.start(plan.idleSeconds * 1000);
    ZIVAvovada::getInstance()->addTask(task);
}

void TaskSession::taskStarted(BaseTask *task)
{
    if (task != current)
        return;
    if (!task->getInitMsg().isEmpty())
        out->info(task->getInitMsg());
    if (task->getSendType() == 1) {
        out->info(QStringLiteral("(waiting for %1 %2 to transmit: the command answers its next frame)")
                      .arg(kindName(task->getDevice()->getType()), task->getDevice()->id));
    }
}

void TaskSession::taskMessage(BaseTask *task, const QString &text)
{
    if (task != current)
        return;
    // Progress of the task itself, not the reports stations keep sending,
    // shows that the device is still there.
    if (idleWatch.isActive())
        idleWatch.start();
    messages.append(text);
    if (qobject_cast<ScanIdTask *>(task) != nullptr) {
        if (!out->json())
            out->result(text);
        return;
    }
    if (progress && progress->update(text))
        return;
    // A relayed transfer repeats the station's acknowledgement for every packet.
    if (text == lastShownMessage)
        return;
    lastShownMessage = text;
    out->info(text);
}

void TaskSession::taskFinished(BaseTask *task)
{
    if (task != current)
        return;
    current = nullptr;
    idleWatch.stop();
    const double seconds = clock.elapsed() / 1000.0;
    if (progress)
        progress->finish();
    if (out->json()) {
        out->object(resultObject(task, seconds));
    } else {
        const QString content = gaveUp ? QStringLiteral("回应超时") : task->getContent();
        if (!content.isEmpty())
            out->result(shownContent(content));
        out->info(statistics(task, seconds));
    }
    const int state = shownState(task);
    if (exitOverride >= 0)
        end(exitOverride);
    else if (state == STATE_DONE && stepIndex + 1 < plan.steps.size())
        startNext();
    else
        end(stateText(state).exitCode);
}

void TaskSession::traffic(bool sent, const QByteArray &bytes)
{
    if (sent)
        ++blocksSent;
    if (!out->verbose() || ended)
        return;
    if (out->json())
        trafficLog.append(Output::trafficObject(sent, bytes, plan.sensitiveTraffic));
    else
        out->result(Output::trafficLine(sent, bytes, plan.sensitiveTraffic));
}

void TaskSession::end(int exitCode)
{
    if (ended)
        return;
    ended = true;
    disconnect(ZIVAvovada::getInstance(), nullptr, this, nullptr);
    disconnect(ZIVAvovada::getInstance()->getConnectionManager(), nullptr, this, nullptr);
    emit finished(exitCode);
}

// The device stayed silent too long: the task is cancelled and reported as
// the time-out it is.
void TaskSession::giveUp()
{
    if (current == nullptr)
        return;
    gaveUp = true;
    exitOverride = ExitCode::TimedOut;
    ZIVAvovada::getInstance()->cancelTask();
}

int TaskSession::shownState(BaseTask *task) const
{
    return gaveUp ? int(STATE_TIMEOUT) : task->getState();
}

QJsonObject TaskSession::resultObject(BaseTask *task, double seconds) const
{
    Device *device = task->getDevice();
    QJsonObject object{
        {QStringLiteral("command"), command},
        {QStringLiteral("task"), QLatin1String(task->metaObject()->className())},
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("kind"), kindName(device->getType())},
                                               {QStringLiteral("id"), device->id}}},
        {QStringLiteral("state"), QLatin1String(stateText(shownState(task)).name)},
        {QStringLiteral("initMessage"), task->getInitMsg()},
        {QStringLiteral("content"), gaveUp ? QStringLiteral("回应超时") : task->getContent()},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("seconds"), seconds},
    };
    if (!task->getDeployId().isEmpty())
        object.insert(QStringLiteral("via"), task->getDeployId());
    if (out->verbose())
        object.insert(QStringLiteral("traffic"), trafficLog);
    return object;
}

QString TaskSession::statistics(BaseTask *task, double seconds) const
{
    return QStringLiteral("-- %1 after %2 s, %3 sent, %4 received")
        .arg(QLatin1String(stateText(shownState(task)).words))
        .arg(seconds, 0, 'f', 2)
        .arg(plural(blocksSent, QStringLiteral("block")), plural(framesReceived, QStringLiteral("frame")));
}

QString TaskSession::shownContent(const QString &content) const
{
    return out->terminal() ? colourMarks(content) : content;
}
