#ifndef PARKLINK_HOST_CAMPAIGN_H
#define PARKLINK_HOST_CAMPAIGN_H

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include "campaignaction.h"
#include "campaignlane.h"
#include "campaignstore.h"

class SiteDatabase;
class ZIVAvovada;

// Runs a campaign kept in a site database: its devices in waves (the first
// small wave, then the rest once the first has not failed beyond the
// limit), the devices behind different connections in parallel and those
// behind one connection one after the other. Every step goes into the file
// as it happens, so a run cut off anywhere can be resumed: a device found
// 'running' is read first and counted done when the action is already in
// effect, retried otherwise. A pause asked from another process (the
// campaign's state row) is noticed within a second; the tasks under way
// finish and the run ends.
class Campaign : public QObject
{
    Q_OBJECT
public:
    using ServiceFor = CampaignLane::ServiceFor;

    // `parallel`: the stations on connections of their own side by side;
    // otherwise station after station.
    Campaign(SiteDatabase *site, const CampaignRecord &record, const ConnectionChoice &connection,
             ServiceFor services, int idleSeconds = 0, bool parallel = true, QObject *parent = nullptr);
    ~Campaign() override;

    // Works every device not done yet; with `failedOnly` only those that
    // had failed. finished() follows, possibly at once.
    void start(bool failedOnly = false);
    // Ends the run after the tasks under way, leaving the campaign paused.
    void pause();
    // A station's connection went: its devices fail with `reason`.
    void stationLost(ZIVAvovada *service, const QString &reason);
    // Why some stations cannot be reached, told with their devices' failure.
    void setUnreachable(const QString &why) { unreachable = why; }

    qint64 id() const { return record.id; }
    int failedCount() const { return failed; }

signals:
    void deviceStarted(const CampaignDevice &device);
    void deviceEnded(const CampaignDevice &device);
    void waveStarted(int wave, int devices);
    // The run is over: the campaign's state ("done", "paused", "stopped")
    // and, when stopped, why.
    void finished(const QString &state, const QString &reason);

private:
    void startWave();
    void dispatch(const CampaignDevice &device);
    void deviceFinished(const CampaignDevice &device);
    void laneIdle();
    void pollState();
    void windDown(const QString &state, const QString &reason);
    void finish(const QString &state, const QString &reason);
    CampaignLane *laneFor(const CampaignDevice &device);
    bool allIdle() const;

    SiteDatabase *site;
    CampaignStore store;
    CampaignRecord record;
    CampaignAction action;
    ConnectionChoice connection;
    ServiceFor services;
    QString unreachable;
    int idleSeconds;
    bool parallel;
    QList<CampaignDevice> todo;          // of this run, in wave order
    QHash<ZIVAvovada *, CampaignLane *> lanes;   // by the service a lane began on
    int wave = 0;
    int failed = 0;
    QString endingState;                 // set once the run winds down
    QString endingReason;
    bool ended = false;
    QTimer statePoll;
};

#endif // PARKLINK_HOST_CAMPAIGN_H
