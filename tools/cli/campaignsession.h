#ifndef PARKLINK_CLI_CAMPAIGNSESSION_H
#define PARKLINK_CLI_CAMPAIGNSESSION_H

#include <QElapsedTimer>
#include <QLockFile>
#include <QMap>
#include <QTimer>

#include <memory>

#include "activity.h"
#include "campaign.h"
#include "sitedatabase.h"

class Output;
class StationConnections;
class TcpStations;

// Runs a campaign over the connection and prints each device as it ends.
// Over a listening link every station that dials in gets a task service of
// its own; the campaign starts once the stations it needs are in, or when
// the time to wait for them is up. Given several --tcp ports, each is
// opened with a task service of its own and the campaign starts once every
// port has named its station or failed. Ctrl-C pauses it after the tasks under
// way.
class CampaignSession : public Activity
{
    Q_OBJECT
public:
    CampaignSession(Output *out, std::unique_ptr<SiteDatabase> site, const CampaignRecord &record,
                    const ConnectionChoice &connection, int idleSeconds, bool failedOnly, bool parallel,
                    QObject *parent = nullptr);
    ~CampaignSession() override;

    // Held while the session lives: the lock that keeps a second run of
    // the campaign away.
    void keep(std::unique_ptr<QLockFile> runLock) { lock = std::move(runLock); }

    void start() override;
    void interrupt() override;
    void connectionLost(const QString &reason) override;

private:
    void startWhenStationsAreIn();
    void startCampaign();
    QStringList missingStations() const;
    void tellStillAtWork();
    void deviceEnded(const CampaignDevice &device);
    void ended(const QString &state, const QString &reason);

    Output *out;
    std::unique_ptr<SiteDatabase> site;
    CampaignRecord record;
    ConnectionChoice connection;
    bool failedOnly;
    std::unique_ptr<StationConnections> stations;
    std::unique_ptr<TcpStations> tcpStations;
    std::unique_ptr<Campaign> campaign;
    QTimer stationCheck;
    QTimer stillAtWork;
    QMap<QString, QElapsedTimer> atWork;   // by name, e.g. "node 0A1B2C via 1234"
    QElapsedTimer waited;
    bool started = false;
    std::unique_ptr<QLockFile> lock;
};

#endif // PARKLINK_CLI_CAMPAIGNSESSION_H
