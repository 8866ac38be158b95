#include "sitesurvey.h"

#include <QJsonArray>

#include "framevalues.h"
#include "plan.h"
#include "sitedatabase.h"
#include "stationconnections.h"
#include "tcpstations.h"
#include "taskrunner.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/basetask.h"
#include "core/task/zivavovada.h"

namespace {

// What a survey reads of each station; none of it wakes a node.
const char *const STATION_COMMANDS[] = {"read", "state", "nodes"};

// A text the values lack, or leave empty, is null: it changes nothing stored.
QString textValue(const QJsonObject &values, const char *key)
{
    const QString text = values.value(QLatin1String(key)).toString();
    return text.isEmpty() ? QString() : text;
}

double numberValue(const QJsonObject &values, const char *key)
{
    const QJsonValue value = values.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : qQNaN();
}

DeviceSighting sightingOf(DeviceType kind, const QString &id, const QJsonObject &values, const QDateTime &time)
{
    DeviceSighting seen;
    seen.kind = kind;
    seen.id = id;
    seen.appVersion = textValue(values, "appVersion");
    seen.bootVersion = textValue(values, "bootVersion");
    seen.voltage = numberValue(values, "voltage");
    seen.time = time;
    return seen;
}

} // namespace

// The tasks waiting for one connection's task service, run one at a time.
struct SiteSurvey::Lane {
    ZIVAvovada *service;
    QList<CommandRequest> waiting;
    std::unique_ptr<TaskRunner> runner;
};

SiteSurvey::SiteSurvey(SiteDatabase *site, const ConnectionChoice &connection, const QStringList &stations,
                       QObject *parent)
    : QObject(parent), site(site), connection(connection), wanted(stations)
{
    listenWindow.setSingleShot(true);
    connect(&listenWindow, &QTimer::timeout, this, [this]() {
        stopping = true;
        finishIfDone();
    });
}

SiteSurvey::~SiteSurvey()
{
    // Runners go before the services they run on.
    lanes.clear();
}

void SiteSurvey::start()
{
    KTConnectionManager *manager = ZIVAvovada::getInstance()->getConnectionManager();
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this](ConnectionType, const QString &, const FrameStruct &frame) { frameCame(frame); });
    if (connection.kind == ConnectionChoice::Listen) {
        startListening();
    } else if (!connection.moreTcp.isEmpty()) {
        openStationPorts();
    } else if (wanted.isEmpty()) {
        scanForStations();
    } else {
        for (const QString &station : wanted)
            survey(station, ZIVAvovada::getInstance());
    }
}

// Stations dial in for as long as the link's wait allows; a listed
// station ends the wait early once every listed one is in.
void SiteSurvey::startListening()
{
    // Each station's service takes its devices from the process's registry:
    // the stations' IDs keep them apart.
    ZIVAvovada *main = ZIVAvovada::getInstance();
    dialledIn = std::make_unique<StationConnections>(main->getConnectionManager(), main->getDeviceManager());
    connect(dialledIn.get(), &StationConnections::stationArrived, this,
            [this](const QString &station, ZIVAvovada *service) {
                if (!stopping && (wanted.isEmpty() || wanted.contains(station)))
                    survey(station, service);
            });
    connect(dialledIn.get(), &StationConnections::stationLeft, this,
            [this](const QString &, ZIVAvovada *service, const QString &reason) { stationLeft(service, reason); });
    listenWindow.start(connection.waitSeconds * 1000);
    emit notice(tr("surveying the stations that connect within %1 s").arg(connection.waitSeconds));
}

// Each port is a connection of its own with its own task service, so
// the stations on them are surveyed side by side once every port has found
// its station or failed.
void SiteSurvey::openStationPorts()
{
    scanning = true;
    stationPorts = std::make_unique<TcpStations>(connection.tcpStations(),
                                                 ZIVAvovada::getInstance()->getDeviceManager());
    connect(stationPorts.get(), &TcpStations::frameCame, this, &SiteSurvey::frameCame);
    connect(stationPorts.get(), &TcpStations::portFailed, this, &SiteSurvey::notice);
    connect(stationPorts.get(), &TcpStations::stationLeft, this,
            [this](const QString &, ZIVAvovada *service, const QString &reason) { stationLeft(service, reason); });
    connect(stationPorts.get(), &TcpStations::settled, this, [this]() {
        if (!scanning)
            return;
        scanning = false;
        for (const QString &station : stationPorts->stations()) {
            if (wanted.isEmpty() || wanted.contains(station))
                survey(station, stationPorts->serviceOf(station));
        }
        finishIfDone();
    });
    stationPorts->open();
}

void SiteSurvey::scanForStations()
{
    scanning = true;
    CommandRequest scan;
    scan.connection = connection;
    scan.command = QStringLiteral("scan");
    scan.args << QStringLiteral("station");
    lanes.push_back(std::unique_ptr<Lane>(new Lane{ZIVAvovada::getInstance(), {scan}, nullptr}));
    runNext(lanes.back().get());
}

void SiteSurvey::survey(const QString &stationId, ZIVAvovada *service)
{
    if (surveyed.contains(stationId))
        return;
    surveyed.insert(stationId);
    Lane *lane = laneOf(service);
    if (lane == nullptr) {
        lanes.push_back(std::unique_ptr<Lane>(new Lane{service, {}, nullptr}));
        lane = lanes.back().get();
    }
    for (const char *command : STATION_COMMANDS) {
        CommandRequest request = deviceCommand(QLatin1String(command), DEVICE_STATION, stationId);
        request.connection = connection;
        lane->waiting << request;
    }
    emit stationStarted(stationId);
    if (!lane->runner)
        runNext(lane);
}

void SiteSurvey::runNext(Lane *lane)
{
    if (cancelled || lane->waiting.isEmpty()) {
        lane->waiting.clear();
        finishIfDone();
        return;
    }
    const CommandRequest request = lane->waiting.takeFirst();
    lane->runner = std::make_unique<TaskRunner>(request.command, makePlan(request), lane->service);
    TaskRunner *runner = lane->runner.get();
    connect(runner, &TaskRunner::taskFinished, this,
            [this, lane, runner](const TaskResult &result) { taskEnded(lane, result, runner->written()); });
    connect(runner, &TaskRunner::finished, this, [this, lane](TaskRunner::Outcome outcome) {
        // A plan refused before its task began has no result to tell.
        if (outcome != TaskRunner::Done)
            ++failed;
        planEnded(lane);
    });
    runner->start();
}

void SiteSurvey::taskEnded(Lane *lane, const TaskResult &result, const QString &written)
{
    store(site->recordTask(result, written, QDateTime::currentDateTimeUtc()) > 0);
    if (result.state == STATE_DONE && result.linkLost.isEmpty())
        recordResult(result);
    emit taskFinished(result);
    if (result.command == QLatin1String("scan")) {
        scanning = false;
        for (const QJsonValue &id : result.values.value(QStringLiteral("ids")).toArray())
            survey(id.toString(), lane->service);
        if (surveyed.isEmpty())
            emit notice(tr("no station answered the scan"));
    }
}

void SiteSurvey::planEnded(Lane *lane)
{
    // The runner is still on the stack of its own signal.
    lane->runner.release()->deleteLater();
    QTimer::singleShot(0, this, [this, lane]() { runNext(lane); });
}

void SiteSurvey::recordResult(const TaskResult &result)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const DeviceSighting seen = sightingOf(result.kind, result.deviceId, result.values, now);
    if (result.command == QLatin1String("read"))
        store(site->recordParameters(seen, result.values));
    else if (result.command == QLatin1String("state"))
        store(site->recordState(seen, result.values));
    else if (result.command == QLatin1String("nodes"))
        recordNodes(result.deviceId, result.values);
}

// A node the station has heard is known with its version and how long ago
// the station last heard it; one it lists without a channel has never
// reported.
void SiteSurvey::recordNodes(const QString &station, const QJsonObject &values)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DeviceSighting stationSeen;
    stationSeen.id = station;
    stationSeen.time = now;
    store(site->recordSighting(stationSeen));
    QStringList ids;
    const QJsonArray nodes = values.value(QStringLiteral("nodes")).toArray();
    for (const QJsonValue &entry : nodes)
        ids << entry.toObject().value(QStringLiteral("id")).toString();
    store(site->recordNodeList(station, ids, now));
    for (const QJsonValue &entry : nodes) {
        const QJsonObject node = entry.toObject();
        if (node.value(QStringLiteral("frequency")).isNull())
            continue;
        const int lostSeconds = node.value(QStringLiteral("lostTime")).toInt();
        DeviceSighting seen = sightingOf(DEVICE_NODE, node.value(QStringLiteral("id")).toString(), node,
                                         now.addSecs(-lostSeconds));
        seen.station = station;
        store(site->recordSighting(seen));
    }
}

void SiteSurvey::frameCame(const FrameStruct &frame)
{
    const ReadFrame read = reader.classify(frame);
    if (read.toDevice)
        return;
    recordHeard(read, QString());
    for (const ReadFrame &inner : reader.carried(read))
        recordHeard(inner, frame.id);
}

void SiteSurvey::recordHeard(const ReadFrame &read, const QString &station)
{
    DeviceSighting seen = sightingOf(read.frame.type, read.frame.id, FrameValues::of(read.frame),
                                     QDateTime::currentDateTimeUtc());
    // A frame heard directly (no station) leaves a node's station as known.
    seen.station = station;
    store(site->recordSighting(seen));
}

void SiteSurvey::store(bool stored)
{
    if (!stored && storeProblem.isEmpty())
        storeProblem = site->lastError();
}

void SiteSurvey::stationLeft(ZIVAvovada *service, const QString &reason)
{
    Lane *lane = laneOf(service);
    if (lane == nullptr)
        return;
    emit notice(reason);
    failed += lane->waiting.size();
    lane->waiting.clear();
    if (lane->runner)
        lane->runner->linkLost(reason);
    // The lane's service goes with the connection.
    lane->service = nullptr;
}

void SiteSurvey::cancel()
{
    cancelled = true;
    stopping = true;
    // Ports still looking for their stations are given up.
    if (stationPorts && scanning) {
        scanning = false;
        stationPorts->close();
    }
    for (const std::unique_ptr<Lane> &lane : lanes) {
        lane->waiting.clear();
        if (lane->runner)
            lane->runner->cancel();
    }
    finishIfDone();
}

void SiteSurvey::connectionLost(const QString &reason)
{
    cancelled = true;
    stopping = true;
    for (const std::unique_ptr<Lane> &lane : lanes) {
        lane->waiting.clear();
        if (lane->runner)
            lane->runner->linkLost(reason);
    }
    finishIfDone();
}

QStringList SiteSurvey::missingStations() const
{
    QStringList missing;
    for (const QString &station : wanted) {
        if (!surveyed.contains(station))
            missing << station;
    }
    return missing;
}

QStringList SiteSurvey::portsWithoutStation() const
{
    return stationPorts ? stationPorts->failures() : QStringList();
}

void SiteSurvey::finishIfDone()
{
    if (ended || scanning)
        return;
    for (const std::unique_ptr<Lane> &lane : lanes) {
        if (lane->runner || !lane->waiting.isEmpty())
            return;
    }
    const bool listening = connection.kind == ConnectionChoice::Listen && !cancelled;
    // A listening survey of listed stations may end once all of them are done.
    if (listening && !stopping && (wanted.isEmpty() || !missingStations().isEmpty()))
        return;
    ended = true;
    listenWindow.stop();
    emit finished(cancelled);
}

SiteSurvey::Lane *SiteSurvey::laneOf(ZIVAvovada *service) const
{
    for (const std::unique_ptr<Lane> &lane : lanes) {
        if (lane->service == service)
            return lane.get();
    }
    return nullptr;
}
