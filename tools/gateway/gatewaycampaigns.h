#ifndef PARKLINK_GATEWAY_GATEWAYCAMPAIGNS_H
#define PARKLINK_GATEWAY_GATEWAYCAMPAIGNS_H

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "campaignintake.h"
#include "campaignstore.h"
#include "gatewaysettings.h"

class Campaign;
class DeviceDirectory;
class DeviceManager;
class KTTcpServer;
class Outbox;
class SiteDatabase;
class StationSession;
class ZIVAvovada;
struct FrameStruct;

// Campaigns over the stations this gateway holds, asked for by the
// back-end on parklink/gateway/<name>/campaign (see CampaignIntake): the
// devices are taken from what the gateway has heard, kept with the
// campaign in a site database in the state directory, and worked through
// each station's own connection, stations side by side. Each request is
// answered once on parklink/result/<request>; every device that starts or
// ends, and the end of a run, goes out on parklink/campaign/<name>/progress
// with the counts of every wave. One campaign runs at a time; while it
// runs, its stations take no other commands, which would come between its
// tasks.
class GatewayCampaigns : public QObject
{
    Q_OBJECT
public:
    using StationLookup = std::function<StationSession *(const QString &stationId)>;

    GatewayCampaigns(const GatewaySettings &settings, Outbox *outbox, KTTcpServer *server, DeviceManager *devices, const DeviceDirectory *directory,
                     StationLookup lookup, QObject *parent = nullptr);
    ~GatewayCampaigns() override;

    static QString requestTopic(const QString &gateway);
    void requestArrived(const QByteArray &payload);
    // The running campaign's name when it works the station, else empty.
    QString campaignOn(const QString &stationId) const;
    // A frame from a station connection, for the campaign's task there.
    void deliver(const QString &peer, const FrameStruct &frame);
    void stationLost(const QString &peer, const QString &reason);
    // The gateway stops: a running campaign is left paused, to be resumed.
    void stop();

private:
    struct Lane;

    bool openSite(QString *error);
    QString start(const CampaignIntake::Request &request, QJsonObject *result);
    QString run(const CampaignRecord &record, bool failedOnly);
    QString pause(const QString &name);
    QString report(const QString &name, QJsonObject *result);
    bool find(const QString &name, CampaignRecord *record, QString *error) const;
    ZIVAvovada *serviceFor(const QString &station);
    void runEnded(const QString &state, const QString &reason);
    void publishProgress(const CampaignDevice *moved = nullptr);
    void publishResult(const QString &request, QJsonObject result);

    GatewaySettings settings;
    CampaignIntake intake;
    Outbox *outbox;
    KTTcpServer *server;
    DeviceManager *devices;
    const DeviceDirectory *directory;
    StationLookup lookup;
    std::unique_ptr<SiteDatabase> site;
    // Declared before the campaign: its tasks run on these services.
    std::map<QString, std::unique_ptr<Lane>> lanes;   // by station connection
    std::unique_ptr<Campaign> running;
    CampaignRecord record;   // the running campaign, or the last one
    QSet<QString> stationsWorked;   // by the running campaign
};

#endif // PARKLINK_GATEWAY_GATEWAYCAMPAIGNS_H
