/*
 * Carries the back-end's campaign requests from payload to result: the intake reads each request,
 * requestArrived opens the site database on first use and sends the command to start, pause,
 * report or a rerun, and publishes one result per request. A started run is a Campaign object that
 * asks serviceFor for each station's service; that creates a Lane on the station's connection, and
 * deliver passes the connection's frames to it. The running object, its record, the stations it
 * works and the lanes are shared by every method, and runEnded clears them once the run is over.
 * Progress and results go out through the outbox.
 */
#include "gatewaycampaigns.h"

#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include "argcheck.h"
#include "campaign.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"
#include "devicedirectory.h"
#include "outbox.h"
#include "sitedatabase.h"
#include "stationlink.h"
#include "stationsession.h"
#include "timestamp.h"
#include "wavecounts.h"

namespace {
Q_LOGGING_CATEGORY(lcGatewayCampaigns, "parklink.gateway.gatewaycampaigns", QtInfoMsg)

const char SITE_FILE[] = "site.sqlite";

// One entry per wave that WaveCounts::of finds in the devices, in the order it gives them.
QJsonArray wavesJson(const QList<CampaignDevice> &devices)
{
    QJsonArray waves;
    for (const WaveCounts &wave : WaveCounts::of(devices))
        waves.append(wave.toJson());
    return waves;
}

} // namespace

// A task service of the campaign's own on one station connection.
struct GatewayCampaigns::Lane {
    // The members are built in declaration order: the link first, then the manager that sends
    // through it, then the service that holds a pointer to the manager. They are destroyed in the
    // reverse order, so the service goes before the manager and the manager before the link.
    Lane(KTTcpServer *server, const QString &peer, DeviceManager *devices)
        : link(new StationLink(server, peer)), service(&manager, devices)
    {
        manager.setConn(link.get());
        manager.open();
    }
    // The body runs before any member is destroyed, so the manager is closed while the service and
    // the link still exist.
    ~Lane() { manager.close(); }

    std::unique_ptr<StationLink> link;
    KTConnectionManager manager;
    ZIVAvovada service;
};

// The site database is not opened here but by openSite on the first request that needs it, so a
// gateway whose state directory is unusable still starts.
GatewayCampaigns::GatewayCampaigns(const GatewaySettings &settings, Outbox *outbox, KTTcpServer *server,
                                   DeviceManager *devices, const DeviceDirectory *directory, StationLookup lookup,
                                   QObject *parent)
    : QObject(parent), settings(settings), intake(settings.firmwareDir), outbox(outbox), server(server), devices(devices),
      directory(directory), lookup(std::move(lookup))
{
}

GatewayCampaigns::~GatewayCampaigns() = default;

// For a gateway named "north" this gives parklink/gateway/north/campaign.
QString GatewayCampaigns::requestTopic(const QString &gateway)
{
    return QStringLiteral("parklink/gateway/%1/campaign").arg(gateway);
}

void GatewayCampaigns::requestArrived(const QByteArray &payload)
{
    const CampaignIntake::Request request = intake.take(payload);
    // A request with no ID has no result topic to answer on, so the refusal goes to the gateway's
    // error topic instead.
    if (request.request.isEmpty()) {
        qCWarning(lcGatewayCampaigns).noquote() << QStringLiteral("campaign request refused: %1").arg(request.error);
        outbox->postJson(QStringLiteral("parklink/gateway/%1/error").arg(settings.name),
                         {{QStringLiteral("topic"), requestTopic(settings.name)},
                          {QStringLiteral("error"), request.error},
                          {QStringLiteral("time"), Timestamp::now()}},
                         Publication::Message, 1, false);
        return;
    }
    QJsonObject result{{QStringLiteral("command"), request.command}, {QStringLiteral("campaign"), request.campaign}};
    // Each check below runs only while there is no error yet, so the first failure decides the
    // answer, and the result still goes out once with that error in it.
    QString error = request.error;
    if (error.isEmpty() && !settings.allowCommands)
        error = QStringLiteral("commands are not allowed at gateway %1").arg(settings.name);
    if (error.isEmpty() && !openSite(&error))
        qCWarning(lcGatewayCampaigns).noquote() << error;
    if (error.isEmpty()) {
        CampaignRecord found;
        // Any command other than these three looks up the stored campaign and runs it again;
        // "retry" works only the devices that failed.
        if (request.command == QLatin1String("start"))
            error = start(request, &result);
        else if (request.command == QLatin1String("pause"))
            error = pause(request.campaign);
        else if (request.command == QLatin1String("report"))
            error = report(request.campaign, &result);
        else if (find(request.campaign, &found, &error))
            error = run(found, request.command == QLatin1String("retry"));
    }
    if (!error.isEmpty()) {
        qCInfo(lcGatewayCampaigns).noquote() << QStringLiteral("campaign request %1 refused: %2").arg(request.request, error);
        result.insert(QStringLiteral("error"), error);
    }
    publishResult(request.request, result);
}

bool GatewayCampaigns::openSite(QString *error)
{
    // Once opened, the database is kept for the gateway's life. A failed open leaves site null, so
    // the next request tries again.
    if (site)
        return true;
    auto opened = std::make_unique<SiteDatabase>();
    if (!opened->open(QDir(settings.stateDir).filePath(QLatin1String(SITE_FILE)))) {
        *error = QStringLiteral("the campaigns' site database cannot be used: %1").arg(opened->lastError());
        return false;
    }
    site = std::move(opened);
    return true;
}

// The devices come from what this gateway holds now: the selection is
// narrowed to its stations, and only they are written down first.
QString GatewayCampaigns::start(const CampaignIntake::Request &request, QJsonObject *result)
{
    // record names the campaign that is running now.
    if (running)
        return QStringLiteral("campaign %1 is running; one campaign runs at a time").arg(record.name);
    QSet<QString> held;
    // Every sighting is written down, nodes included, before the selection is narrowed; only
    // stations go into the held set.
    for (const DeviceSighting &seen : directory->sightings()) {
        if (!site->recordSighting(seen))
            return site->lastError();
        if (seen.kind == DEVICE_STATION)
            held.insert(seen.id);
    }
    DeviceSelection selection = request.selection;
    const QStringList asked = selection.stations;
    // With no stations asked for, every held station is used; otherwise only those both asked for
    // and held. Asking for {A, C} while holding {A, B} gives {A}.
    selection.stations = asked.isEmpty() ? held.values() : (QSet<QString>(asked.begin(), asked.end()) & held).values();
    if (selection.stations.isEmpty())
        return QStringLiteral("this gateway holds none of the stations selected");
    DeviceType kind = DEVICE_NODE;
    // The return value is ignored, so a kind that is not recognised leaves the action parsed for
    // nodes.
    SiteDatabase::kindOf(selection.kind, &kind);
    CampaignRecord created;
    created.name = request.campaign;
    created.selection = request.selectionJson;
    created.firstWave = request.firstWave;
    created.maxFailures = request.maxFailures;
    // A bad action is reported by its UsageError text, and nothing has been stored yet.
    try {
        created.action = CampaignAction::parse(request.action, kind).toJson();
    } catch (const UsageError &error) {
        return error.text;
    }
    const QList<CampaignDevice> chosen = CampaignStore::devicesFor(site->devices(selection), created.firstWave);
    if (chosen.isEmpty())
        return QStringLiteral("no device held by this gateway matches the selection");
    CampaignStore store(site->connection());
    if (!store.create(&created, chosen))
        return store.lastError();
    result->insert(QStringLiteral("devices"), chosen.size());
    // The campaign is stored before it is run, so a report can find it even if run refuses.
    return run(created, false);
}

QString GatewayCampaigns::run(const CampaignRecord &campaign, bool failedOnly)
{
    if (running)
        return QStringLiteral("campaign %1 is running; one campaign runs at a time").arg(record.name);
    // A done campaign can still be retried, which works its failed devices again.
    if (campaign.state == QLatin1String("done") && !failedOnly)
        return QStringLiteral("campaign %1 is done").arg(campaign.name);
    record = campaign;
    record.state = QStringLiteral("running");
    record.stopReason.clear();
    stationsWorked.clear();
    // A station counts under its own ID and a node under its station's, so campaignOn sees every
    // station that any device of the campaign depends on.
    for (const CampaignDevice &device : CampaignStore(site->connection()).devices(campaign.id))
        stationsWorked.insert(device.kind == QLatin1String("station") ? device.id : device.station);
    qCInfo(lcGatewayCampaigns).noquote() << QStringLiteral("campaign %1 %2").arg(campaign.name, failedOnly ? QStringLiteral("retries its failed devices") : QStringLiteral("runs"));
    running = std::make_unique<Campaign>(site.get(), record, ConnectionChoice(),
                                         [this](const QString &station) { return serviceFor(station); });
    connect(running.get(), &Campaign::deviceStarted, this,
            [this](const CampaignDevice &device) { publishProgress(&device); });
    connect(running.get(), &Campaign::deviceEnded, this,
            [this](const CampaignDevice &device) { publishProgress(&device); });
    connect(running.get(), &Campaign::finished, this, &GatewayCampaigns::runEnded);
    // From the event loop: the request's result goes out before the first
    // progress, and a campaign that ends at once does not end inside this call.
    QTimer::singleShot(0, running.get(), [this, failedOnly]() { running->start(failedOnly); });
    return QString();
}

QString GatewayCampaigns::pause(const QString &name)
{
    CampaignRecord found;
    QString error;
    if (!find(name, &found, &error))
        return error;
    // Only the campaign running here can be paused; a stored campaign with the same name but a
    // different ID is refused.
    if (!running || record.id != found.id)
        return QStringLiteral("campaign %1 is not running here").arg(name);
    running->pause();
    return QString();
}

QString GatewayCampaigns::report(const QString &name, QJsonObject *result)
{
    CampaignRecord found;
    QString error;
    if (!find(name, &found, &error))
        return error;
    // The answer comes from the stored state, so it also works for campaigns that are not running.
    const QList<CampaignDevice> worked = CampaignStore(site->connection()).devices(found.id);
    QJsonArray devices;
    for (const CampaignDevice &device : worked)
        devices.append(device.toJson());
    result->insert(QStringLiteral("state"), found.state);
    result->insert(QStringLiteral("stopReason"), found.stopReason);
    result->insert(QStringLiteral("action"), found.action);
    result->insert(QStringLiteral("waves"), wavesJson(worked));
    result->insert(QStringLiteral("devices"), devices);
    return QString();
}

bool GatewayCampaigns::find(const QString &name, CampaignRecord *found, QString *error) const
{
    if (CampaignStore(site->connection()).find(name, found))
        return true;
    *error = QStringLiteral("no campaign %1 at gateway %2").arg(name, settings.name);
    return false;
}

QString GatewayCampaigns::campaignOn(const QString &stationId) const
{
    return running && stationsWorked.contains(stationId) ? record.name : QString();
}

// The station's connection gets a task service of the campaign's own the
// first time one of its devices is worked.
ZIVAvovada *GatewayCampaigns::serviceFor(const QString &station)
{
    const StationSession *session = lookup(station);
    if (session == nullptr)
        return nullptr;
    // Lanes are keyed by the peer key of the connection, not by station ID, so a station that
    // reconnects gets a new lane. operator[] inserts an empty entry, which is filled at once.
    std::unique_ptr<Lane> &lane = lanes[session->peer()];
    if (!lane)
        lane = std::make_unique<Lane>(server, session->peer(), devices);
    return &lane->service;
}

void GatewayCampaigns::deliver(const QString &peer, const FrameStruct &frame)
{
    const auto lane = lanes.find(peer);
    // A frame from a connection that has no lane is dropped.
    if (lane != lanes.end())
        lane->second->link->receive(frame);
}

void GatewayCampaigns::stationLost(const QString &peer, const QString &reason)
{
    const auto lane = lanes.find(peer);
    // The lane is kept; the campaign decides what the lost station means for its tasks.
    if (lane != lanes.end() && running)
        running->stationLost(&lane->second->service, reason);
}

void GatewayCampaigns::stop()
{
    if (!running)
        return;
    const QString reason = QStringLiteral("gateway %1 stopped").arg(settings.name);
    // Only the stored state and the record are marked paused; the running object is not stopped
    // here, and the progress message carries the reason.
    CampaignStore(site->connection()).markEnded(record.id, QStringLiteral("paused"), reason);
    record.state = QStringLiteral("paused");
    record.stopReason = reason;
    publishProgress();
}

// The run is over; its tasks' services go once the campaign object has
// gone, since its lanes still hold them until then.
void GatewayCampaigns::runEnded(const QString &state, const QString &reason)
{
    qCInfo(lcGatewayCampaigns).noquote() << QStringLiteral("campaign %1 %2%3").arg(record.name, state, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    record.state = state;
    record.stopReason = reason;
    publishProgress();
    // The lanes move into a shared map that only the destroyed handler holds, so their services
    // outlive the Campaign that still points to them. clear() leaves lanes empty for the next run,
    // since a moved-from map is in an unspecified state.
    auto retired = std::make_shared<std::map<QString, std::unique_ptr<Lane>>>(std::move(lanes));
    lanes.clear();
    Campaign *ended = running.release();
    connect(ended, &QObject::destroyed, this, [retired]() { retired->clear(); });
    // The object is deleted later from the event loop, so it is not destroyed while it is still
    // emitting finished.
    ended->deleteLater();
}

// Each message tells the whole campaign's state and counts, and the device
// that moved, if one did, as the file has it now (its attempts counted).
void GatewayCampaigns::publishProgress(const CampaignDevice *moved)
{
    // The counts are read back from the store, so they include what the campaign has just written.
    const QList<CampaignDevice> worked = CampaignStore(site->connection()).devices(record.id);
    QJsonObject progress{{QStringLiteral("campaign"), record.name},
                         {QStringLiteral("gateway"), settings.name},
                         {QStringLiteral("state"), record.state},
                         {QStringLiteral("waves"), wavesJson(worked)},
                         {QStringLiteral("time"), Timestamp::now()}};
    for (const CampaignDevice &device : worked) {
        // The moved device is matched by kind and ID, and its stored copy is sent, with its
        // attempts counted.
        if (moved != nullptr && device.kind == moved->kind && device.id == moved->id)
            progress.insert(QStringLiteral("device"), device.toJson());
    }
    if (!record.stopReason.isEmpty())
        progress.insert(QStringLiteral("stopReason"), record.stopReason);
    outbox->postJson(QStringLiteral("parklink/campaign/%1/progress").arg(record.name), progress,
                     Publication::Message, 1, false);
}

// result is taken by value, so the fields added here do not reach the caller's object.
void GatewayCampaigns::publishResult(const QString &request, QJsonObject result)
{
    result.insert(QStringLiteral("request"), request);
    result.insert(QStringLiteral("gateway"), settings.name);
    outbox->postJson(QStringLiteral("parklink/result/%1").arg(request), result, Publication::Message, 1, false);
}
