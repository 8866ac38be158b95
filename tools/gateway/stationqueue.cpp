#include "stationqueue.h"

#include <QLoggingCategory>
#include <QTimer>

#include "stationlink.h"

namespace {
Q_LOGGING_CATEGORY(lcStationQueue, "parklink.gateway.stationqueue", QtInfoMsg)

QJsonObject errorResult(const QString &command, const QString &text)
{
    return {{QStringLiteral("command"), command}, {QStringLiteral("error"), text}};
}
} // namespace

StationQueue::StationQueue(KTTcpServer *server, const QString &clientKey, DeviceManager *devices, QObject *parent)
    : QObject(parent), link(new StationLink(server, clientKey, this)), service(&manager, devices)
{
    manager.setConn(link);
    manager.open();
}

StationQueue::~StationQueue()
{
    runner.reset();
    manager.close();
}

void StationQueue::enqueue(const Job &newJob)
{
    if (!abandonReason.isEmpty()) {
        refuse(newJob, abandonReason);
        return;
    }
    queue.append(newJob);
    if (!runner)
        startNextJob();
}

void StationQueue::deliver(const FrameStruct &frame)
{
    link->receive(frame);
}

void StationQueue::abandon(const QString &reason)
{
    abandonReason = reason;
    const QList<Job> waiting = queue;
    queue.clear();
    for (const Job &left : waiting)
        refuse(left, reason);
    if (runner)
        runner->linkLost(reason);
    else
        deleteLater();
}

void StationQueue::startNextJob()
{
    if (runner || queue.isEmpty())
        return;
    job = queue.takeFirst();
    steps = QJsonArray();
    problem.clear();
    qCInfo(lcStationQueue).noquote() << QStringLiteral("request %1: %2").arg(job.request, job.command);
    runner = std::make_unique<TaskRunner>(job.command, job.plan, &service);
    connect(runner.get(), &TaskRunner::taskFinished, this, &StationQueue::stepFinished);
    connect(runner.get(), &TaskRunner::refused, this, [this](const QString &text) { problem = text; });
    connect(runner.get(), &TaskRunner::finished, this, &StationQueue::jobFinished);
    runner->start();
}

void StationQueue::stepFinished(const TaskResult &result)
{
    steps.append(result.toJson());
}

void StationQueue::jobFinished(TaskRunner::Outcome outcome)
{
    // The runner is still on the stack of its own signal.
    runner.release()->deleteLater();
    QJsonObject result = steps.isEmpty() ? errorResult(job.command, problem) : steps.last().toObject();
    if (steps.size() > 1)
        result.insert(QStringLiteral("steps"), steps);
    if (outcome == TaskRunner::Refused && !steps.isEmpty())
        result.insert(QStringLiteral("error"), problem);
    qCInfo(lcStationQueue).noquote() << QStringLiteral("request %1 ended").arg(job.request);
    emit jobDone(job.request, job.stationId, result);
    if (!abandonReason.isEmpty())
        deleteLater();
    else if (queue.isEmpty())
        emit drained();
    else
        // From the event loop, so that a long queue never deepens the stack.
        QTimer::singleShot(0, this, &StationQueue::startNextJob);
}

void StationQueue::refuse(const Job &refused, const QString &text)
{
    emit jobDone(refused.request, refused.stationId, errorResult(refused.command, text));
}
