/*
 * Fills a site database file with made-up devices and a firmware campaign stopped part-way.
 * writeDevices records three stations, five nodes under each and one DTU, and collects all fifteen
 * nodes as campaign members; writeCampaign then creates a campaign over those nodes, marks it
 * running and plays through its first nine nodes. writeSampleSite opens the file, runs the two in
 * that order and reports the first failure through error, taken from the database or from the
 * campaign store.
 */
#include "samplesite.h"

#include <QJsonObject>

#include "campaignstore.h"
#include "sitedatabase.h"

namespace {

const QString OLD_FIRMWARE = QStringLiteral("010300");
const QString NEW_FIRMWARE = QStringLiteral("010400");

// Each sighting is dated minutesAgo minutes before now in UTC, so 300 gives five hours back; every
// device starts on OLD_FIRMWARE.
DeviceSighting seen(DeviceType kind, const QString &id, const QString &station, double voltage, int minutesAgo)
{
    DeviceSighting sighting;
    sighting.kind = kind;
    sighting.id = id;
    sighting.station = station;
    sighting.appVersion = OLD_FIRMWARE;
    sighting.bootVersion = QStringLiteral("010000");
    sighting.voltage = voltage;
    sighting.time = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return sighting;
}

bool writeDevices(SiteDatabase *site, QList<CampaignDevice> *campaignNodes)
{
    const QStringList stations{QStringLiteral("1234"), QStringLiteral("1235"), QStringLiteral("1236")};
    for (int s = 0; s < stations.size(); ++s) {
        const QString station = stations.at(s);
        if (!site->recordSighting(seen(DEVICE_STATION, station, QString(), 12.2 - 0.1 * s, 1)))
            return false;
        QStringList listed;
        for (int n = 0; n < 5; ++n) {
            // Node IDs are 0A followed by the 1-based station and node numbers, each padded to two
            // digits: s = 1, n = 2 gives 0A0203.
            const QString node = QStringLiteral("0A%1%2").arg(s + 1, 2, 10, QLatin1Char('0')).arg(n + 1, 2, 10, QLatin1Char('0'));
            listed << node;
            CampaignDevice worked;
            worked.kind = QStringLiteral("node");
            worked.id = node;
            worked.station = station;
            // The first station's first three nodes make wave 1, three of them like firstWave
            // below; the other twelve are wave 2.
            worked.wave = s == 0 && n < 3 ? 1 : 2;
            campaignNodes->append(worked);
            // Node 0A0305 is already in the campaign and goes into its station's list, but is
            // given no sighting.
            if (s == 2 && n == 4)
                continue;   // listed by its station, never heard
            // One battery running down, one node silent for hours.
            const double volts = s == 1 && n == 2 ? 3.12 : 3.55 + 0.03 * n;
            // Node 0A0302 was last heard 300 minutes ago; the others 2 to 6 minutes ago.
            const int minutesAgo = s == 2 && n == 1 ? 300 : 2 + n;
            if (!site->recordSighting(seen(DEVICE_NODE, node, station, volts, minutesAgo)))
                return false;
        }
        if (!site->recordNodeList(station, listed, QDateTime::currentDateTimeUtc()))
            return false;
    }
    // The DTU's voltage is NaN, which the inventory table shows as an empty cell.
    return site->recordSighting(seen(DEVICE_DTU, QStringLiteral("D70001"), QString(), qQNaN(), 3));
}

// The first wave done, the second under way: some nodes done, one failed,
// one being upgraded.
bool writeCampaign(SiteDatabase *site, QList<CampaignDevice> nodes, QString *error)
{
    CampaignStore store(site->connection());
    // One exit for every store failure, copying the store's last error.
    const auto failed = [&store, error]() {
        *error = store.lastError();
        return false;
    };
    CampaignRecord campaign;
    campaign.name = QStringLiteral("nodes-010400");
    campaign.action = QJsonObject{{QStringLiteral("type"), QStringLiteral("upgrade")},
                                  {QStringLiteral("file"), QStringLiteral("KT_NODE_F.V_010400_V.bin")}};
    campaign.firstWave = 3;
    campaign.maxFailures = 3;
    if (!store.create(&campaign, nodes) || !store.markRunning(campaign.id))
        return failed();
    // Nodes 0 to 2 are wave 1 and 3 to 8 the first of wave 2: eight end, and node 8 is left
    // started.
    for (int i = 0; i < 9; ++i) {
        CampaignDevice &node = nodes[i];
        node.versionBefore = OLD_FIRMWARE;
        const bool failing = i == 6;
        // The failing node, index 6, is started twice before it ends as failed.
        if (!store.deviceStarted(campaign.id, node) || (failing && !store.deviceStarted(campaign.id, node)))
            return failed();
        if (i == 8)
            break;   // being upgraded now
        node.state = failing ? QStringLiteral("failed") : QStringLiteral("done");
        node.versionAfter = failing ? QString() : NEW_FIRMWARE;
        node.reason = failing ? QStringLiteral("no answer from node %1").arg(node.id) : QString();
        if (!store.deviceEnded(campaign.id, node))
            return failed();
        // Only nodes that succeeded are heard again, now with NEW_FIRMWARE and an unknown voltage;
        // the failed one keeps its OLD_FIRMWARE sighting.
        DeviceSighting upgraded = seen(DEVICE_NODE, node.id, node.station, qQNaN(), 0);
        upgraded.appVersion = NEW_FIRMWARE;
        if (!failing && !site->recordSighting(upgraded)) {
            *error = site->lastError();
            return false;
        }
    }
    return true;
}

} // namespace

bool writeSampleSite(const QString &fileName, QString *error)
{
    SiteDatabase site;
    QList<CampaignDevice> nodes;
    if (!site.open(fileName) || !writeDevices(&site, &nodes)) {
        *error = site.lastError();
        return false;
    }
    // nodes goes by value; writeCampaign sets states and versions on its own copy.
    return writeCampaign(&site, nodes, error);
}
