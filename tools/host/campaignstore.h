#ifndef PARKLINK_HOST_CAMPAIGNSTORE_H
#define PARKLINK_HOST_CAMPAIGNSTORE_H

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "sitedatabase.h"

// A campaign as the site database keeps it.
struct CampaignRecord {
    qint64 id = 0;
    QString name;
    QJsonObject action;
    QJsonObject selection;
    int firstWave = 0;
    int maxFailures = 0;
    QString state = QStringLiteral("created");  // created, running, paused, stopped, done
    QString stopReason;
    QDateTime created;
    QDateTime started;
    QDateTime ended;
};

// One device of a campaign and how it went.
struct CampaignDevice {
    QString kind;          // "station", "node", "dtu"
    QString id;
    QString station;       // the station it is worked through; "" directly
    int wave = 1;
    QString state = QStringLiteral("pending");  // pending, running, done, failed
    int attempts = 0;
    QString reason;        // why it failed
    QString versionBefore;
    QString versionAfter;
    QDateTime started;
    QDateTime ended;

    // As the command line and the gateway show it.
    QJsonObject toJson() const;
};

// The campaign rows of a site database, on its connection. Every change is
// written at once, so that a process killed at any point leaves the file
// telling what was done, what was under way and what was not begun.
class CampaignStore
{
public:
    explicit CampaignStore(const QSqlDatabase &connection);

    // The devices of a new campaign, from those its selection found: a
    // node worked through its station; `firstWave` of them in wave 1, taken
    // from the stations in turn, the rest in wave 2.
    static QList<CampaignDevice> devicesFor(const QList<SiteDevice> &found, int firstWave);
    // Stores a new campaign with its devices in one transaction; its ID goes
    // into `record`. False (see lastError()) when the name is taken.
    bool create(CampaignRecord *record, const QList<CampaignDevice> &devices);
    bool find(const QString &name, CampaignRecord *record) const;
    // Newest first.
    QList<CampaignRecord> campaigns() const;
    // In the order they are worked: by wave, then as stored.
    QList<CampaignDevice> devices(qint64 campaign) const;
    // The state as it is in the file now: another process may have changed
    // it (a pause asked from another shell).
    QString state(qint64 campaign) const;

    // A run begins: 'running', its start time kept from the first run.
    bool markRunning(qint64 campaign);
    // The run ends: 'paused', 'stopped' (with the reason) or 'done'.
    bool markEnded(qint64 campaign, const QString &state, const QString &reason = QString());
    // Asks a running campaign to pause; false when it is not running.
    bool requestPause(qint64 campaign);

    // The device's task begins: 'running', one attempt more.
    bool deviceStarted(qint64 campaign, const CampaignDevice &device);
    // The device is done or failed, with what was read before and after.
    bool deviceEnded(qint64 campaign, const CampaignDevice &device);
    // Puts the failed devices back to pending; returns how many.
    int retryFailed(qint64 campaign);

    QString lastError() const { return error; }

private:
    bool fail(const QString &problem) const;

    QSqlDatabase db;
    mutable QString error;
};

#endif // PARKLINK_HOST_CAMPAIGNSTORE_H
