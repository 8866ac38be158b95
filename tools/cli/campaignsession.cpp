/*
 * Drives one run of a campaign for the CLI. The constructor picks how a station name maps to a
 * task service: the single process-wide ZIVAvovada by default, one service per dialled-in station
 * when listening, or one per port when several --tcp are given. It then builds the Campaign and
 * wires its signals to the output. start() waits for the TCP ports to settle, or polls until the
 * needed stations have dialled in or the wait runs out, and only then calls startCampaign. While
 * the campaign runs, atWork times each device from deviceStarted to deviceEnded, and ended prints
 * the totals and turns the final state into an exit code.
 */
#include "campaignsession.h"

#include <QJsonObject>

#include "campaignreport.h"
#include "exitcodes.h"
#include "output.h"
#include "stationconnections.h"
#include "tcpstations.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

namespace {

// Poll period of startWhenStationsAreIn while a listening link waits for stations.
constexpr int STATION_CHECK_MS = 200;
// A sleeping node can keep its task waiting for minutes: the devices still
// at work are named every half of the time without an answer allowed, at
// most every 30 s, so that a long wait is not taken for a hang.
constexpr int STILL_AT_WORK_MAX_S = 30;

// Also the key of atWork, so start and end must build the same name. For kind "node", id "0A1B2C"
// and station "1234" it gives "node 0A1B2C via 1234"; a station device gets no "via" part.
QString deviceName(const CampaignDevice &device)
{
    QString name = device.kind + QLatin1Char(' ') + device.id;
    if (!device.station.isEmpty() && device.kind != QLatin1String("station"))
        name += QStringLiteral(" via ") + device.station;
    return name;
}

// Adds the version change only when either side is known, then the reason if any, e.g. "station
// 1234: failed: reason text".
QString deviceLine(const CampaignDevice &device)
{
    QString line = deviceName(device) + QStringLiteral(": ") + device.state;
    if (!device.versionBefore.isEmpty() || !device.versionAfter.isEmpty())
        line += QStringLiteral(" (%1 -> %2)").arg(device.versionBefore, device.versionAfter);
    if (!device.reason.isEmpty())
        line += QStringLiteral(": ") + device.reason;
    return line;
}

} // namespace

CampaignSession::CampaignSession(Output *out, std::unique_ptr<SiteDatabase> site, const CampaignRecord &record,
                                 const ConnectionChoice &connection, int idleSeconds, bool failedOnly,
                                 bool parallel, QObject *parent)
    : Activity(parent), out(out), site(std::move(site)), record(record), connection(connection), failedOnly(failedOnly)
{
    // Default for a single link: every station name maps to the one process instance.
    Campaign::ServiceFor services = [](const QString &) { return ZIVAvovada::getInstance(); };
    // Before the link opens, so that the first station to dial in is seen.
    if (connection.kind == ConnectionChoice::Listen) {
        ZIVAvovada *process = ZIVAvovada::getInstance();
        stations = std::make_unique<StationConnections>(process->getConnectionManager(), process->getDeviceManager());
        // The lambda reads stations at call time, so it follows whatever service each station has
        // when the campaign asks for it.
        services = [this](const QString &station) { return stations->serviceOf(station); };
    } else if (!connection.moreTcp.isEmpty()) {
        tcpStations = std::make_unique<TcpStations>(connection.tcpStations(),
                                                    ZIVAvovada::getInstance()->getDeviceManager());
        services = [this](const QString &station) { return tcpStations->serviceOf(station); };
        connect(tcpStations.get(), &TcpStations::portFailed, this,
                [this](const QString &reason) { this->out->warning(reason); });
        // The campaign starts only once every port has named its station or failed; the failed
        // ports are handed to it as unreachable first. The campaign is built below, but settled
        // can only come after open() in start(), so it already exists then.
        connect(tcpStations.get(), &TcpStations::settled, this, [this]() {
            campaign->setUnreachable(tcpStations->failures().join(QStringLiteral("; ")));
            startCampaign();
        });
    }
    campaign = std::make_unique<Campaign>(this->site.get(), record, connection, services, idleSeconds, parallel);
    // The station name is ignored; the campaign identifies the lost station by its service.
    const auto stationLost = [this](const QString &, ZIVAvovada *service, const QString &reason) {
        campaign->stationLost(service, reason);
    };
    // With the campaign as connection context, these connections end when the campaign is
    // destroyed.
    if (stations)
        connect(stations.get(), &StationConnections::stationLeft, campaign.get(), stationLost);
    if (tcpStations)
        connect(tcpStations.get(), &TcpStations::stationLeft, campaign.get(), stationLost);
    connect(campaign.get(), &Campaign::waveStarted, this, [this](int wave, int devices) {
        this->out->info(QStringLiteral("wave %1: %2 devices").arg(wave).arg(devices));
    });
    connect(campaign.get(), &Campaign::deviceStarted, this, [this](const CampaignDevice &device) {
        // insert replaces any earlier timer for the same name before it is started, so a device
        // that starts again is timed from its new start.
        atWork.insert(deviceName(device), QElapsedTimer());
        atWork[deviceName(device)].start();
    });
    connect(campaign.get(), &Campaign::deviceEnded, this, &CampaignSession::deviceEnded);
    // Half the idle time, bounded to 1–30 s: an idle time of 300 gives 30 s, 20 gives 10 s, 1
    // gives 0 and is raised to 1 s, and none gives 30 s.
    const int stillAtWorkSeconds = idleSeconds > 0 ? qBound(1, idleSeconds / 2, STILL_AT_WORK_MAX_S) : STILL_AT_WORK_MAX_S;
    stillAtWork.setInterval(stillAtWorkSeconds * 1000);
    connect(&stillAtWork, &QTimer::timeout, this, &CampaignSession::tellStillAtWork);
    connect(campaign.get(), &Campaign::finished, this, &CampaignSession::ended);
    stationCheck.setInterval(STATION_CHECK_MS);
    connect(&stationCheck, &QTimer::timeout, this, &CampaignSession::startWhenStationsAreIn);
}

// Resetting here destroys the campaign before anything else, whatever the member order.
CampaignSession::~CampaignSession()
{
    // The campaign's lanes use the stations' services.
    campaign.reset();
}

void CampaignSession::start()
{
    // Several TCP ports: the settled handler starts the campaign later.
    if (tcpStations) {
        tcpStations->open();
        return;
    }
    // Single link: nothing to wait for.
    if (!stations) {
        startCampaign();
        return;
    }
    // The wait is measured from here, and the first check runs at once, so stations already in
    // start the campaign without a 200 ms delay.
    waited.start();
    stationCheck.start();
    startWhenStationsAreIn();
}

// The first station in is not the whole site: the others get the time
// allowed for dialling in.
void CampaignSession::startWhenStationsAreIn()
{
    const QStringList missing = missingStations();
    // With waitSeconds 60 the check returns until 60000 ms have passed; the 1000LL keeps the
    // product in 64 bits.
    if (!missing.isEmpty() && waited.elapsed() < connection.waitSeconds * 1000LL)
        return;
    stationCheck.stop();
    // Once time is up the campaign starts anyway, and the stations still missing are named as a
    // warning.
    if (!missing.isEmpty())
        out->warning(QStringLiteral("not connected: station %1").arg(missing.join(QStringLiteral(", "))));
    startCampaign();
}

void CampaignSession::startCampaign()
{
    // From here on interrupt and connectionLost leave the ending to the campaign instead of
    // finishing the session themselves.
    started = true;
    stillAtWork.start();
    campaign->start(failedOnly);
}

// Used only over a listening link, where stations exists. The devices are read from the database
// on every call, that is every 200 ms while waiting.
QStringList CampaignSession::missingStations() const
{
    QStringList missing;
    const QStringList connected = stations->stations();
    for (const CampaignDevice &device : CampaignStore(site->connection()).devices(record.id)) {
        // Retry needs only failed devices; any other run needs every device that is neither done
        // nor failed.
        const bool toWork = failedOnly ? device.state == QLatin1String("failed") : device.state != QLatin1String("done")
                                                                                      && device.state != QLatin1String("failed");
        // A station device is reached as itself; any other device through its station. Devices
        // without a station are skipped, and each missing station is listed once.
        const QString station = device.kind == QLatin1String("station") ? device.id : device.station;
        if (toWork && !station.isEmpty() && !connected.contains(station) && !missing.contains(station))
            missing << station;
    }
    return missing;
}

void CampaignSession::interrupt()
{
    out->info(QStringLiteral("pausing: the tasks under way finish first (Ctrl-C again to leave at once)"));
    // Before the campaign has started there is no work under way, so the session ends at once as
    // cancelled.
    if (started)
        campaign->pause();
    else
        emit finished(ExitCode::Cancelled);
}

void CampaignSession::connectionLost(const QString &reason)
{
    out->error(reason);
    // The process-wide service counts as a lost station; before the start the session ends as
    // unavailable, otherwise the campaign decides how to end.
    campaign->stationLost(ZIVAvovada::getInstance(), reason);
    if (!started)
        emit finished(ExitCode::Unavailable);
}

void CampaignSession::tellStillAtWork()
{
    QStringList waiting;
    for (auto device = atWork.cbegin(); device != atWork.cend(); ++device) {
        // Only devices at work for at least half the interval are named: with 30 s, those busy 15
        // s or more, with their whole seconds.
        if (device.value().elapsed() >= stillAtWork.interval() / 2)
            waiting << QStringLiteral("%1 (%2 s)").arg(device.key()).arg(device.value().elapsed() / 1000);
    }
    if (!waiting.isEmpty())
        out->info(QStringLiteral("still at work: ") + waiting.join(QStringLiteral(", ")));
}

void CampaignSession::deviceEnded(const CampaignDevice &device)
{
    // The device leaves the still-at-work list before its line or JSON object is printed.
    atWork.remove(deviceName(device));
    if (out->json())
        out->object(device.toJson());
    else
        out->result(deviceLine(device));
}

void CampaignSession::ended(const QString &state, const QString &reason)
{
    stillAtWork.stop();
    // Only the counts are used, so an empty record is enough next to the devices read from the
    // store.
    const CampaignReport report(CampaignRecord(), CampaignStore(site->connection()).devices(record.id));
    if (out->json()) {
        out->object({{QStringLiteral("campaign"), record.name}, {QStringLiteral("state"), state},
                     {QStringLiteral("reason"), reason}, {QStringLiteral("devices"), report.counts()}});
    } else {
        out->result(QStringLiteral("campaign %1 %2%3: %4")
                        .arg(record.name, state, reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason),
                             report.counts()));
    }
    // paused ends as cancelled; done with no failed device ends as Done; any other final state, or
    // done with failures, ends as TimedOut.
    if (state == QLatin1String("paused"))
        emit finished(ExitCode::Cancelled);
    else
        emit finished(state == QLatin1String("done") && campaign->failedCount() == 0 ? ExitCode::Done
                                                                                    : ExitCode::TimedOut);
}
