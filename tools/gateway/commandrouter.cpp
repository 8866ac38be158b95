#include "commandrouter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include "gatewaypeers.h"
#include "mqttlink.h"
#include "outbox.h"
#include "stationqueue.h"
#include "stationsession.h"
#include "timestamp.h"

namespace {
Q_LOGGING_CATEGORY(lcCommandRouter, "parklink.gateway.commandrouter", QtInfoMsg)

const char TOPIC_COMMANDS[] = "parklink/station/+/cmd";
const char TOPIC_RESULT[] = "parklink/result/%1";
const char TOPIC_PROGRESS[] = "parklink/result/%1/progress";
// A command for a station that nobody holds waits this long before it is
// refused: the station may be dialling in, or its gateway's status on the
// way.
const int UNHELD_GRACE_MS = 1000;
// How long a stopping gateway waits for its running commands to end.
const int FINISH_MS = 3000;

QString topicFor(const char *pattern, const QString &request)
{
    return QString::fromLatin1(pattern).arg(request);
}
} // namespace

CommandRouter::CommandRouter(const GatewaySettings &settings, MqttLink *mqtt, Outbox *outbox, GatewayPeers *peers,
                             KTTcpServer *server, DeviceManager *devices, StationLookup lookup, QObject *parent)
    : QObject(parent), settings(settings), mqtt(mqtt), outbox(outbox), peers(peers), server(server), devices(devices),
      lookup(std::move(lookup)), intake(settings.firmwareDir)
{
}

bool CommandRouter::isCommandTopic(const QString &topic)
{
    return topic.startsWith(QLatin1String("parklink/station/")) && topic.endsWith(QLatin1String("/cmd"));
}

void CommandRouter::subscribe()
{
    // Without --allow-commands a request for a station held here is still
    // answered, with a refusal.
    mqtt->subscribe(QLatin1String(TOPIC_COMMANDS), 1);
}

void CommandRouter::commandArrived(const QString &topic, const QByteArray &payload)
{
    route(topic, payload, false);
}

// Who answers: the gateway that holds the station; for a station nobody
// holds, after a short grace, the first online gateway by name.
void CommandRouter::route(const QString &topic, const QByteArray &payload, bool afterGrace)
{
    const QString stationId = CommandIntake::stationOfTopic(topic);
    if (StationSession *station = lookup(stationId)) {
        take(topic, payload, station);
        return;
    }
    if (!stationId.isEmpty() && !peers->holderOf(stationId).isEmpty())
        return;
    if (!afterGrace) {
        QTimer::singleShot(UNHELD_GRACE_MS, this, [this, topic, payload] { route(topic, payload, true); });
        return;
    }
    if (peers->answersForUnheld())
        take(topic, payload, nullptr);
}

void CommandRouter::take(const QString &topic, const QByteArray &payload, StationSession *station)
{
    if (!settings.allowCommands && station != nullptr) {
        const QString request = CommandIntake::requestOf(payload);
        if (request.isEmpty()) {
            publishError(topic, QStringLiteral("the request has no usable \"request\" ID"));
            return;
        }
        qCInfo(lcCommandRouter).noquote() << QStringLiteral("request %1 refused: commands are off").arg(request);
        publishResult(request, station->stationId(),
                      {{QStringLiteral("error"), QStringLiteral("commands are not allowed at gateway %1").arg(settings.name)}});
        return;
    }
    const CommandIntake::Outcome outcome = intake.take(topic, payload);
    if (outcome.request.isEmpty()) {
        // Without a request ID there is no result topic to answer on.
        publishError(topic, outcome.error);
        return;
    }
    const QString command = outcome.job.command;
    if (!outcome.error.isEmpty()) {
        qCInfo(lcCommandRouter).noquote() << QStringLiteral("request %1 refused: %2").arg(outcome.request, outcome.error);
        publishResult(outcome.request, outcome.stationId, {{QStringLiteral("command"), command}, {QStringLiteral("error"), outcome.error}});
    } else if (station == nullptr) {
        publishResult(outcome.request, outcome.stationId,
                      {{QStringLiteral("command"), command},
                       {QStringLiteral("error"), QStringLiteral("station %1 is not connected").arg(outcome.stationId)}});
    } else if (!outcome.job.cancels.isEmpty()) {
        cancel(outcome, station);
    } else if (campaignOn && !campaignOn(outcome.stationId).isEmpty()) {
        publishResult(outcome.request, outcome.stationId,
                      {{QStringLiteral("command"), command},
                       {QStringLiteral("error"), QStringLiteral("station %1 is being worked by campaign %2: try again when it ends")
                                                     .arg(outcome.stationId, campaignOn(outcome.stationId))}});
    } else {
        commandsOf(station)->enqueue(outcome.job);
    }
}

void CommandRouter::cancel(const CommandIntake::Outcome &outcome, StationSession *station)
{
    const QString target = outcome.job.cancels;
    StationQueue *commands = station->commands();
    QJsonObject result{{QStringLiteral("command"), outcome.job.command}};
    if (commands != nullptr && commands->cancel(target, QStringLiteral("cancelled by request %1").arg(outcome.request)))
        result.insert(QStringLiteral("cancelled"), target);
    else
        result.insert(QStringLiteral("error"), QStringLiteral("no request %1 is waiting or running at station %2")
                                                   .arg(target, outcome.stationId));
    publishResult(outcome.request, outcome.stationId, result);
}

// A station's queue, with a task service of its own, lives while the
// station has commands to run: most stations seldom get one, and an idle
// service still wakes to look for work.
StationQueue *CommandRouter::commandsOf(StationSession *station)
{
    if (station->commands() == nullptr) {
        // Parented here, so that one still running when the gateway stops
        // goes with it.
        auto *commands = new StationQueue(server, station->peer(), devices, this);
        queues.insert(commands, station);
        connect(commands, &QObject::destroyed, this, [this, commands] { queues.remove(commands); });
        connect(commands, &StationQueue::jobDone, this, &CommandRouter::publishResult);
        connect(commands, &StationQueue::jobProgress, this, &CommandRouter::publishProgress);
        // A queue that is told its connection went deletes itself instead,
        // and its session is gone by then.
        connect(commands, &StationQueue::drained, this, [this, station, commands] {
            station->setCommands(nullptr);
            queues.insert(commands, nullptr);
            commands->deleteLater();
        });
        station->setCommands(commands);
    }
    return station->commands();
}

void CommandRouter::stationLost(StationSession *station, const QString &reason)
{
    if (StationQueue *commands = station->commands()) {
        station->setCommands(nullptr);
        queues.insert(commands, nullptr);
        commands->abandon(reason);
    }
}

void CommandRouter::finishAll(const QString &reason)
{
    const QList<StationQueue *> running = queues.keys();
    for (StationQueue *commands : running) {
        if (StationSession *station = queues.value(commands))
            stationLost(station, reason);
    }
    // A cancelled task reports from the event loop.
    auto pending = [this] {
        int count = 0;
        for (auto it = queues.cbegin(); it != queues.cend(); ++it)
            count += it.key()->pending();
        return count;
    };
    QDeadlineTimer deadline(FINISH_MS);
    while (pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void CommandRouter::publishError(const QString &topic, const QString &error)
{
    qCWarning(lcCommandRouter).noquote() << QStringLiteral("request on %1 refused: %2").arg(topic, error);
    const QJsonObject object{{QStringLiteral("topic"), topic}, {QStringLiteral("error"), error},
                             {QStringLiteral("time"), Timestamp::now()}};
    outbox->postJson(QStringLiteral("parklink/gateway/%1/error").arg(settings.name), object, Publication::Message, 1, false);
}

void CommandRouter::publishResult(const QString &request, const QString &stationId, QJsonObject result)
{
    result.insert(QStringLiteral("request"), request);
    result.insert(QStringLiteral("station"), stationId);
    result.insert(QStringLiteral("gateway"), settings.name);
    outbox->postJson(topicFor(TOPIC_RESULT, request), result, Publication::Message, 1, false);
}

void CommandRouter::publishProgress(const QString &request, const QString &stationId, QJsonObject progress)
{
    progress.insert(QStringLiteral("request"), request);
    progress.insert(QStringLiteral("station"), stationId);
    progress.insert(QStringLiteral("time"), Timestamp::now());
    outbox->postJson(topicFor(TOPIC_PROGRESS, request), progress, Publication::Message, 0, false);
}
