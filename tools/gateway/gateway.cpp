#include "gateway.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpServer>

#include "connection/ktstationresponder.h"
#include "gatewayinfo.h"
#include "homeassistantdiscovery.h"
#include "rollingcapture.h"
#include "trafficcapture.h"
#include "stationqueue.h"
#include "stationsession.h"
#include "timestamp.h"

namespace {
Q_LOGGING_CATEGORY(lcGateway, "parklink.gateway.gateway", QtInfoMsg)

const int STATS_MS = 10000;
const int SILENCE_CHECK_MS = 1000;
// A station is taken for gone after at most this long without a frame.
const qint64 STATION_SILENCE_CAP_MS = 600 * 1000;
// How long a stop waits for the last states to reach the broker.
const int STOP_FLUSH_MS = 3000;

const char TOPIC_STATION_STATUS[] = "parklink/station/%1/status";
const char TOPIC_STATION_STATUS_ALL[] = "parklink/station/+/status";
const char TOPIC_COMMANDS[] = "parklink/station/+/cmd";
const char TOPIC_GATEWAY_STATUS_ALL[] = "parklink/gateway/+/status";
const char TOPIC_RESULT[] = "parklink/result/%1";

const QByteArray ONLINE = QByteArrayLiteral("online");
const QByteArray OFFLINE = QByteArrayLiteral("offline");

QString topic(const char *pattern, const QString &id)
{
    return QString::fromLatin1(pattern).arg(id);
}

// Device objects live as long as the process, as the library promises its
// hosts; so does the registry that hands them out.
DeviceManager *deviceRegistry()
{
    static DeviceManager *registry = new DeviceManager;
    return registry;
}

// Why the stations' port cannot be opened, in the system's words: the
// transport only says that it cannot listen, so the same listen is tried
// once more here to learn the reason.
QString listenError(const QString &address, int port)
{
    const QHostAddress host = address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
    if (host.isNull())
        return QStringLiteral("\"%1\" is not an IP address").arg(address);
    QTcpServer probe;
    return probe.listen(host, quint16(port)) ? QStringLiteral("the port was busy for a moment; try again")
                                             : probe.errorString();
}

MqttLink::Settings mqttSettings(const GatewaySettings &settings)
{
    MqttLink::Settings mqtt;
    mqtt.host = settings.mqttHost;
    mqtt.port = settings.mqttPort;
    mqtt.user = settings.mqttUser;
    mqtt.password = settings.mqttPassword;
    mqtt.caFile = settings.mqttCaFile;
    mqtt.clientId = QStringLiteral("parklink-gateway-") + settings.name;
    mqtt.willTopic = QStringLiteral("parklink/gateway/%1/status").arg(settings.name);
    mqtt.willPayload = OFFLINE;
    return mqtt;
}
Outbox::Limits outboxLimits(const GatewaySettings &settings)
{
    Outbox::Limits limits;
    limits.held = settings.outboxLimit;
    return limits;
}
} // namespace

Gateway::Gateway(const GatewaySettings &settings, QObject *parent)
    : QObject(parent), settings(settings), mqtt(mqttSettings(settings)), outbox(&mqtt, outboxLimits(settings)),
      states(settings.name, &outbox), frameTopics(&reader, &outbox), directory(settings.name, &outbox),
      devices(deviceRegistry()),
      intake(settings.firmwareDir)
{
    // Stations wait for their reports to be answered at once.
    server.setResponder(KTStationResponder());
    connect(&server, &KTAbstractConnection::sigConnected, this, &Gateway::stationConnected);
    connect(&server, &KTAbstractConnection::sigDisconnected, this, &Gateway::stationDisconnected);
    connect(&server, &KTAbstractConnection::sigGetFrame, this, &Gateway::frameArrived);
    connect(&server, &KTAbstractConnection::sigDataSent, this, &Gateway::dataSent);
    connect(&server, &KTAbstractConnection::sigLinkLost, this, [this](const QString &key, const QString &reason) {
        qCCritical(lcGateway).noquote() << QStringLiteral("station port %1: %2").arg(key, reason);
        emit failed(reason);
    });
    connect(&mqtt, &MqttLink::messageReceived, this, &Gateway::messageArrived);
    if (settings.homeAssistant) {
        homeAssistant = std::make_unique<HomeAssistantDiscovery>(settings.homeAssistantPrefix, settings.name, &outbox, &mqtt);
        connect(&directory, &DeviceDirectory::joined, homeAssistant.get(), &HomeAssistantDiscovery::deviceJoined);
    }
    statsTimer.setInterval(STATS_MS);
    connect(&statsTimer, &QTimer::timeout, this, &Gateway::publishStats);
    silenceTimer.setInterval(SILENCE_CHECK_MS);
    connect(&silenceTimer, &QTimer::timeout, this, &Gateway::checkSilence);
}

Gateway::~Gateway() = default;

bool Gateway::start(QString *error)
{
    server.setAddress(settings.listenAddress);
    server.setPort(settings.listenPort);
    if (!server.start()) {
        *error = QStringLiteral("cannot listen for stations on %1:%2: %3")
                     .arg(settings.listenAddress.isEmpty() ? QStringLiteral("*") : settings.listenAddress)
                     .arg(settings.listenPort)
                     .arg(listenError(settings.listenAddress, settings.listenPort));
        return false;
    }
    if (!database.open(settings.stateDir, error) || !startCapture(error)) {
        server.stop();
        return false;
    }
    outbox.restore(&database);
    states.restore(&database);
    qCInfo(lcGateway).noquote() << QStringLiteral("gateway %1 listening for stations on port %2, broker %3:%4, commands %5")
                                       .arg(settings.name).arg(settings.listenPort).arg(settings.mqttHost)
                                       .arg(settings.mqttPort)
                                       .arg(settings.allowCommands ? QStringLiteral("allowed") : QStringLiteral("off"));
    outbox.post({gatewayTopic("status"), ONLINE, 1, true, Publication::State});
    outbox.postJson(gatewayTopic("info"), GatewayInfo::of(settings, QDateTime::currentDateTimeUtc()), Publication::State, 1, true);
    // Without --allow-commands a request for a station held here is still
    // answered, with a refusal.
    mqtt.subscribe(QLatin1String(TOPIC_COMMANDS), 1);
    // Who holds which station: a command for a station on another gateway
    // is left to that one, and a station that has moved there is not
    // published offline from here.
    mqtt.subscribe(QLatin1String(TOPIC_STATION_STATUS_ALL), 1);
    // A gateway that went away (its will) holds no station any more.
    mqtt.subscribe(QLatin1String(TOPIC_GATEWAY_STATUS_ALL), 1);
    mqtt.start();
    statsTimer.start();
    silenceTimer.start();
    return true;
}

// A capture that cannot be written is given up with a line in the log;
// the stations are still served.
bool Gateway::startCapture(QString *error)
{
    if (settings.captureDir.isEmpty())
        return true;
    capture = std::make_unique<RollingCapture>(settings.captureDir, qint64(settings.captureFileMb) * 1024 * 1024,
                                               settings.captureFiles);
    if (!capture->start()) {
        *error = QStringLiteral("cannot write captures: %1").arg(capture->errorString());
        return false;
    }
    tap = std::make_unique<TrafficCapture>(&server);
    connect(tap.get(), &TrafficCapture::captured, this, [this](const CapturedFrame &frame) {
        if (!capture->write(frame)) {
            qCCritical(lcGateway).noquote() << QStringLiteral("capture given up: %1").arg(capture->errorString());
            disconnect(tap.get(), nullptr, this, nullptr);
        }
    });
    return true;
}

void Gateway::stop()
{
    if (tap)
        tap->flush();
    statsTimer.stop();
    silenceTimer.stop();
    publishStats();
    for (auto &entry : sessions) {
        StationSession *station = entry.second.get();
        if (!station->stationId().isEmpty() && stations.value(station->stationId()) == station)
            states.stationOffline(station);
    }
    directory.clear();
    outbox.flush(STOP_FLUSH_MS);
    mqtt.stop(OFFLINE);
    server.stop();
}

QString Gateway::gatewayTopic(const char *leaf) const
{
    return QStringLiteral("parklink/gateway/%1/%2").arg(settings.name, QLatin1String(leaf));
}

void Gateway::publishJson(const QString &topic, const QJsonObject &object, int qos, bool retain)
{
    outbox.postJson(topic, object, Publication::Message, qos, retain);
}

StationSession *Gateway::session(const QString &key) const
{
    const auto found = sessions.find(key);
    return found == sessions.end() ? nullptr : found->second.get();
}

void Gateway::stationConnected(const QString &key)
{
    qCInfo(lcGateway).noquote() << QStringLiteral("station connection from %1").arg(key);
    sessions[key] = std::make_unique<StationSession>(key);
}

void Gateway::stationDisconnected(const QString &key)
{
    const auto found = sessions.find(key);
    if (found == sessions.end())
        return;
    std::unique_ptr<StationSession> station = std::move(found->second);
    sessions.erase(found);
    const QString id = station->stationId();
    qCInfo(lcGateway).noquote() << QStringLiteral("station %1 at %2 disconnected").arg(id.isEmpty() ? QStringLiteral("?") : id, key);
    if (StationQueue *commands = station->commands())
        commands->abandon(QStringLiteral("station %1 disconnected").arg(id));
    // A station that has dialled in again meanwhile, here or at another
    // gateway, keeps its new status.
    if (!id.isEmpty() && stations.value(id) == station.get()) {
        stations.remove(id);
        directory.stationLeft(id, QStringLiteral("disconnected"));
        if (!elsewhere.contains(id))
            states.stationOffline(station.get());
    }
}

void Gateway::frameArrived(const QString &key, const FrameStruct &frame)
{
    ++framesIn;
    StationSession *station = session(key);
    if (station == nullptr)
        return;
    // Only the station's own frames (the long layout) carry its ID; a
    // short-layout frame on the connection carries a node's.
    if (frame.longFormat && frame.id != station->stationId())
        bind(station, frame.id);
    const ReadFrame read = reader.classify(frame);
    const QList<ReadFrame> carried = reader.carried(read);
    states.frameHeard(station, read, carried);
    directory.frameHeard(station->stationId(), read, carried);
    if (settings.frames)
        frameTopics.publish(read, carried, key);
    if (StationQueue *commands = station->commands())
        commands->deliver(frame);
}

// The station on a connection is the one its frames name. A station that
// dials in again takes its ID over from its older connection. The
// connection's commands stay with it: they were sent to this station, and
// each gets its result under the ID it was sent to.
void Gateway::bind(StationSession *station, const QString &id)
{
    if (!station->stationId().isEmpty() && stations.value(station->stationId()) == station) {
        stations.remove(station->stationId());
        directory.stationLeft(station->stationId(), QStringLiteral("the station now goes by %1").arg(id));
    }
    station->setStationId(id);
    stations.insert(id, station);
    elsewhere.remove(id);
    states.stationBound(id);
    directory.stationJoined(id, station->peer());
    qCInfo(lcGateway).noquote() << QStringLiteral("station %1 online at %2").arg(id, station->peer());
}

void Gateway::dataSent(const QString &key, const QByteArray &bytes)
{
    int stray = 0;
    for (const ReadFrame &read : reader.find(bytes, &stray)) {
        ++framesOut;
        if (settings.frames)
            frameTopics.publish(read, reader.carried(read), key);
    }
}

void Gateway::messageArrived(const QString &topic, const QByteArray &payload)
{
    if (topic.endsWith(QLatin1String("/cmd")))
        commandArrived(topic, payload);
    else if (topic.endsWith(QLatin1String("/status")))
        otherGatewayStatus(topic, payload);
}

void Gateway::otherGatewayStatus(const QString &topic, const QByteArray &payload)
{
    if (topic.startsWith(QLatin1String("parklink/gateway/"))) {
        if (payload == OFFLINE) {
            const QString holder = topic.section(QLatin1Char('/'), 2, 2);
            for (auto it = elsewhere.begin(); it != elsewhere.end();)
                it = it.value() == holder ? elsewhere.erase(it) : std::next(it);
        }
        return;
    }
    const QJsonObject status = QJsonDocument::fromJson(payload).object();
    const QString id = status.value(QStringLiteral("station")).toString();
    const QString holder = status.value(QStringLiteral("gateway")).toString();
    if (id.isEmpty() || holder == settings.name || topic != QString::fromLatin1(TOPIC_STATION_STATUS).arg(id))
        return;
    if (status.value(QStringLiteral("online")).toBool())
        elsewhere.insert(id, holder);
    else if (elsewhere.value(id) == holder)
        elsewhere.remove(id);
}

void Gateway::commandArrived(const QString &topic, const QByteArray &payload)
{
    const QString stationId = CommandIntake::stationOfTopic(topic);
    if (!settings.allowCommands) {
        const QString request = CommandIntake::requestOf(payload);
        if (stations.contains(stationId) && !request.isEmpty()) {
            qCInfo(lcGateway).noquote() << QStringLiteral("request %1 refused: commands are off").arg(request);
            publishResult(request, stationId,
                          {{QStringLiteral("error"), QStringLiteral("commands are not allowed at gateway %1").arg(settings.name)}});
        }
        return;
    }
    // Another gateway holds the station: the command is that one's.
    if (!stationId.isEmpty() && !stations.contains(stationId) && elsewhere.contains(stationId))
        return;
    const CommandIntake::Outcome outcome = intake.take(topic, payload);
    if (outcome.request.isEmpty()) {
        // Without a request ID there is no result topic to answer on.
        qCWarning(lcGateway).noquote() << QStringLiteral("request on %1 refused: %2").arg(topic, outcome.error);
        publishJson(gatewayTopic("error"), {{QStringLiteral("topic"), topic}, {QStringLiteral("error"), outcome.error},
                                            {QStringLiteral("time"), Timestamp::now()}}, 1, false);
        return;
    }
    if (!outcome.error.isEmpty()) {
        qCInfo(lcGateway).noquote() << QStringLiteral("request %1 refused: %2").arg(outcome.request, outcome.error);
        publishResult(outcome.request, outcome.stationId,
                      {{QStringLiteral("command"), outcome.job.command}, {QStringLiteral("error"), outcome.error}});
        return;
    }
    StationSession *station = stations.value(outcome.stationId);
    if (station == nullptr) {
        publishResult(outcome.request, outcome.stationId,
                      {{QStringLiteral("command"), outcome.job.command},
                       {QStringLiteral("error"), QStringLiteral("station %1 is not connected").arg(outcome.stationId)}});
        return;
    }
    commandsOf(station)->enqueue(outcome.job);
}

// A station's queue, with a task service of its own, lives while the
// station has commands to run: most stations seldom get one, and an idle
// service still wakes to look for work.
StationQueue *Gateway::commandsOf(StationSession *station)
{
    if (station->commands() == nullptr) {
        // Parented here, so that one still running when the gateway stops
        // goes with it.
        auto *commands = new StationQueue(&server, station->peer(), devices, this);
        connect(commands, &StationQueue::jobDone, this, &Gateway::publishResult);
        // A queue that is told its connection went deletes itself instead,
        // and its session is gone by then.
        connect(commands, &StationQueue::drained, this, [station, commands] {
            station->setCommands(nullptr);
            commands->deleteLater();
        });
        station->setCommands(commands);
    }
    return station->commands();
}

void Gateway::publishResult(const QString &request, const QString &stationId, QJsonObject result)
{
    result.insert(QStringLiteral("request"), request);
    result.insert(QStringLiteral("station"), stationId);
    result.insert(QStringLiteral("gateway"), settings.name);
    publishJson(topic(TOPIC_RESULT, request), result, 1, false);
}

// A station whose connection stays open but which has stopped talking is
// published offline with the reason, and its connection closed; nodes time
// out on their own.
void Gateway::checkSilence()
{
    const qint64 fixedMs = qint64(settings.stationTimeout) * 1000;
    QStringList silent;
    for (auto &entry : sessions) {
        StationSession *station = entry.second.get();
        if (!station->silence().overdue(fixedMs, STATION_SILENCE_CAP_MS))
            continue;
        const QString reason = StateStore::silenceReason(station->silence(), station->silence().limitMs(fixedMs, STATION_SILENCE_CAP_MS));
        const QString id = station->stationId();
        qCInfo(lcGateway).noquote() << QStringLiteral("station %1 at %2 %3: closing its connection")
                                           .arg(id.isEmpty() ? QStringLiteral("?") : id, entry.first, reason);
        // Offline here with the reason, so not again when the connection ends.
        if (!id.isEmpty() && stations.value(id) == station) {
            stations.remove(id);
            states.stationOffline(station, reason);
        }
        silent << entry.first;
    }
    for (const QString &key : qAsConst(silent))
        server.drop(key);
    states.checkNodes(qint64(settings.nodeTimeout) * 1000);
}

void Gateway::publishStats()
{
    publishJson(gatewayTopic("stats"),
                {{QStringLiteral("stations"), stations.size()},
                 {QStringLiteral("connections"), int(sessions.size())},
                 {QStringLiteral("framesIn"), double(framesIn)},
                 {QStringLiteral("framesOut"), double(framesOut)},
                 {QStringLiteral("publications"), double(mqtt.publications())},
                 {QStringLiteral("statesQueued"), outbox.statesQueued()},
                 {QStringLiteral("oldestStateAgeMs"), double(outbox.oldestStateAgeMs())},
                 {QStringLiteral("overloaded"), outbox.overloaded()},
                 {QStringLiteral("drops"), outbox.drops()},
                 {QStringLiteral("brokerConnected"), mqtt.isConnected()},
                 {QStringLiteral("time"), Timestamp::now()}},
                0, true);
}
