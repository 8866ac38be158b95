#include "gateway.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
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

const QByteArray ONLINE = QByteArrayLiteral("online");
const QByteArray OFFLINE = QByteArrayLiteral("offline");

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
    // A client ID of its own: a second gateway of the same name must not
    // throw the first one off the broker before it finds the name taken.
    mqtt.clientId = QStringLiteral("parklink-gateway-%1-%2").arg(settings.name).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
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
      devices(deviceRegistry()), nameClaim(settings.name, mqttSettings(settings)), peers(settings.name, &mqtt),
      commands(settings, &mqtt, &outbox, &peers, &server, devices, [this](const QString &id) { return stations.value(id); }),
      campaigns(settings, &outbox, &server, devices, &directory, [this](const QString &id) { return stations.value(id); })
{
    commands.setCampaignCheck([this](const QString &id) { return campaigns.campaignOn(id); });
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
        connect(&directory, &DeviceDirectory::described, homeAssistant.get(), &HomeAssistantDiscovery::deviceDescribed);
    }
    connect(&mqtt, &MqttLink::refused, this, &Gateway::failed);
    connect(&nameClaim, &NameClaim::free, this, &Gateway::brokerReady);
    connect(&nameClaim, &NameClaim::taken, this, &Gateway::failed);
    connect(&nameClaim, &NameClaim::refused, this, &Gateway::failed);
    connect(&peers, &GatewayPeers::claimed, this, &Gateway::claimedElsewhere);
    connect(&peers, &GatewayPeers::released, this, &Gateway::stationReleased);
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
    startedAt = QDateTime::currentDateTimeUtc();
    commands.subscribe();
    mqtt.subscribe(GatewayCampaigns::requestTopic(settings.name), 1);
    peers.start();
    mqtt.subscribe(NameClaim::probeTopic(settings.name), 1);
    // Stations are served meanwhile; what they say goes out once the
    // broker link is up.
    nameClaim.start();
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

// No other gateway goes by our name: we are online, ahead of whatever an
// earlier run left to send.
void Gateway::brokerReady()
{
    nameClaimed = true;
    outbox.postAhead({gatewayTopic("status"), ONLINE, 1, true, Publication::State});
    outbox.postJson(gatewayTopic("info"), GatewayInfo::of(settings, startedAt), Publication::State, 1, true);
    mqtt.start();
}

void Gateway::stop()
{
    stopping = true;
    if (tap)
        tap->flush();
    statsTimer.stop();
    silenceTimer.stop();
    // Every request gets its result while the broker link is still there.
    commands.finishAll(QStringLiteral("gateway %1 is stopping").arg(settings.name));
    campaigns.stop();
    publishStats();
    for (auto &entry : sessions) {
        StationSession *station = entry.second.get();
        if (!station->stationId().isEmpty() && stations.value(station->stationId()) == station)
            states.stationOffline(station);
    }
    // A gateway that found its name taken leaves the other one's list and
    // status be.
    if (nameClaimed)
        directory.clear();
    outbox.flush(STOP_FLUSH_MS);
    mqtt.stop(nameClaimed ? OFFLINE : QByteArray());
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
    // A connection whose station never names itself would hold a
    // descriptor for ever.
    QTimer::singleShot(settings.identifyTimeoutSeconds * 1000, this, [this, key] { identifyOrClose(key); });
}

void Gateway::identifyOrClose(const QString &key)
{
    StationSession *station = session(key);
    if (station == nullptr || !station->stationId().isEmpty())
        return;
    qCInfo(lcGateway).noquote() << QStringLiteral("connection %1 sent no station frame within %2 s: closed")
                                       .arg(key).arg(settings.identifyTimeoutSeconds);
    server.drop(key);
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
    campaigns.stationLost(key, QStringLiteral("station %1 disconnected").arg(id));
    commands.stationLost(station.get(), QStringLiteral("station %1 disconnected").arg(id));
    // A station that has dialled in again meanwhile, here or at another
    // gateway, keeps its new status.
    if (!id.isEmpty() && stations.value(id) == station.get()) {
        stations.remove(id);
        directory.stationLeft(id, QStringLiteral("disconnected"));
        if (!movedAway(station.get()))
            states.stationOffline(station.get());
    }
}

// The station dialled another gateway after it dialled us: that one holds
// it now.
bool Gateway::movedAway(StationSession *station) const
{
    const QString id = station->stationId();
    return !peers.holderOf(id).isEmpty() && peers.heldSince(id) > station->connected();
}

// The newer connection wins: ours is let go, and its commands end as a
// lost link. The other gateway's status stands.
void Gateway::claimedElsewhere(const QString &stationId, const QString &gateway, const QDateTime &connected)
{
    StationSession *station = stations.value(stationId);
    if (station == nullptr || !(connected > station->connected()))
        return;
    qCInfo(lcGateway).noquote() << QStringLiteral("station %1 at %2 moved to gateway %3: connection closed")
                                       .arg(stationId, station->peer(), gateway);
    stations.remove(stationId);
    lostTo.insert(stationId, gateway);
    directory.stationLeft(stationId, QStringLiteral("moved to gateway %1").arg(gateway));
    campaigns.stationLost(station->peer(), QStringLiteral("station %1 moved to gateway %2").arg(stationId, gateway));
    commands.stationLost(station, QStringLiteral("station %1 moved to gateway %2").arg(stationId, gateway));
    server.drop(station->peer());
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
    // The other gateway speaks for this station; here it is only kept
    // from going silent.
    if (!station->duplicateOf().isEmpty()) {
        station->observe(frame);
        return;
    }
    const ReadFrame read = reader.classify(frame);
    const QList<ReadFrame> carried = reader.carried(read);
    states.frameHeard(station, read, carried);
    directory.frameHeard(station->stationId(), read, carried);
    if (settings.frames)
        frameTopics.publish(read, carried, key);
    if (StationQueue *queue = station->commands())
        queue->deliver(frame);
    campaigns.deliver(key, frame);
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
    // Two live stations of one ID, one here and one at another gateway,
    // would take the ID from each other on every redial: the newer
    // connection has won once, and this one waits as a duplicate, heard
    // but not published, until the other gateway lets the station go.
    const QString holder = peers.holderOf(id);
    station->setDuplicateOf(!holder.isEmpty() && lostTo.value(id) == holder ? holder : QString());
    if (!station->duplicateOf().isEmpty()) {
        qCWarning(lcGateway).noquote() << QStringLiteral("station %1 at %2 is a duplicate: gateway %3 holds a live connection "
                                                         "of the same ID; this one is kept but not published")
                                              .arg(id, station->peer(), holder);
        directory.stationDuplicated(id, station->peer(), holder);
        return;
    }
    hold(station);
}

void Gateway::hold(StationSession *station)
{
    const QString id = station->stationId();
    stations.insert(id, station);
    states.stationBound(id);
    directory.stationJoined(id, station->peer());
    qCInfo(lcGateway).noquote() << QStringLiteral("station %1 online at %2").arg(id, station->peer());
}

// The gateway that took a station from us let it go: a duplicate
// connection of the station here becomes its holder.
void Gateway::stationReleased(const QString &stationId)
{
    lostTo.remove(stationId);
    if (stations.contains(stationId))
        return;
    for (auto &entry : sessions) {
        StationSession *station = entry.second.get();
        if (station->stationId() != stationId || station->duplicateOf().isEmpty())
            continue;
        qCInfo(lcGateway).noquote() << QStringLiteral("station %1 released by gateway %2: its connection at %3 holds it now")
                                           .arg(stationId, station->duplicateOf(), station->peer());
        station->setDuplicateOf(QString());
        station->setStationId(stationId);   // it holds the station from now on
        hold(station);
        states.stationOnline(station);
        return;
    }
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

void Gateway::messageArrived(const QString &topic, const QByteArray &payload, bool retained)
{
    if (topic == gatewayTopic("status"))
        ownStatusArrived(payload, retained);
    else if (topic == NameClaim::probeTopic(settings.name))
        answerProbe(payload);
    else if (CommandRouter::isCommandTopic(topic))
        commands.commandArrived(topic, payload);
    else if (GatewayPeers::isStatusTopic(topic)) {
        peers.statusArrived(topic, payload, retained);
        if (retained)
            retainedStationStatus(topic, payload);
    } else if (topic == GatewayCampaigns::requestTopic(settings.name)) {
        campaigns.requestArrived(payload);
    }
}

// A run of ours that was killed could not call its stations offline, and
// their statuses still say online under our name: a station that is not
// connected now is not, whatever the broker kept.
void Gateway::retainedStationStatus(const QString &topic, const QByteArray &payload)
{
    const QJsonObject kept = QJsonDocument::fromJson(payload).object();
    const QString id = kept.value(QStringLiteral("station")).toString();
    if (id.isEmpty() || topic != QStringLiteral("parklink/station/%1/status").arg(id)
        || kept.value(QStringLiteral("gateway")).toString() != settings.name || !kept.value(QStringLiteral("online")).toBool()
        || stations.contains(id))
        return;
    // What we posted last is newer than what the broker kept: our own
    // offline for the station may be on its way already.
    const QByteArray posted = outbox.lastRetained(topic);
    const QJsonObject status = posted.isEmpty() ? kept : QJsonDocument::fromJson(posted).object();
    if (!status.value(QStringLiteral("online")).toBool())
        return;
    qCInfo(lcGateway).noquote() << QStringLiteral("station %1 left online by an earlier run: offline").arg(id);
    states.stationLeftOnline(status, QStringLiteral("not connected since gateway %1 restarted").arg(settings.name));
}

// A gateway starting under our name asks whether we are alive: straight
// to the broker, not behind what the outbox holds.
void Gateway::answerProbe(const QByteArray &payload)
{
    const QByteArray answer = NameClaim::answerTo(payload);
    if (nameClaimed && !stopping && !answer.isEmpty())
        mqtt.publish(NameClaim::probeTopic(settings.name), answer, 1, false);
}

// The broker called us offline while we run: the will of an earlier
// connection of ours, which the broker sends only once that connection's
// keep-alive has run out (a restart right after a crash, a link that was
// lost unnoticed). We are online, and say so at once.
void Gateway::ownStatusArrived(const QByteArray &payload, bool retained)
{
    if (retained || payload != OFFLINE || !nameClaimed || stopping)
        return;
    qCInfo(lcGateway).noquote() << QStringLiteral("the broker called gateway %1 offline for an earlier connection: online again")
                                       .arg(settings.name);
    outbox.postAhead({gatewayTopic("status"), ONLINE, 1, true, Publication::State});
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
