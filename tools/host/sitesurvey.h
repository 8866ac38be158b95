#ifndef PARKLINK_HOST_SITESURVEY_H
#define PARKLINK_HOST_SITESURVEY_H

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "connectionchoice.h"
#include "framereader.h"
#include "taskresult.h"

class SiteDatabase;
class StationConnections;
class TcpStations;
class ZIVAvovada;

// Reads into a site database what can be read without waking a node: for
// each station its parameters, running state and node list, and every
// device heard on the connection while the survey runs. Stations come from
// a list, from a scan, or, on a listening link, as they dial in; those on
// connections of their own are surveyed side by side, one task at a time
// each. It prints nothing: a host shows what its signals say.
class SiteSurvey : public QObject
{
    Q_OBJECT
public:
    // `stations`: the stations to survey; empty: those a scan finds, or on
    // a listening link every station that dials in within the connection's
    // wait. The connection is the one the default task service carries.
    SiteSurvey(SiteDatabase *site, const ConnectionChoice &connection, const QStringList &stations,
               QObject *parent = nullptr);
    ~SiteSurvey() override;

    // The connection is up (on a listening link: the first station is in).
    void start();
    // Ends the tasks under way as cancelled and takes no more.
    void cancel();
    void connectionLost(const QString &reason);

    // Listed stations that could not be surveyed (never dialled in, or not
    // found by the scan).
    QStringList missingStations() const;
    // Of several --tcp, the ports that reached no station, each with why.
    QStringList portsWithoutStation() const;
    int failedTasks() const { return failed; }
    // Why the database could not take what was read; empty while it could.
    QString storeError() const { return storeProblem; }

signals:
    void stationStarted(const QString &stationId);
    void taskFinished(const TaskResult &result);
    void notice(const QString &text);
    // Every survey has ended (or the survey was cancelled or lost its
    // connection: `cancelled` tells).
    void finished(bool cancelled);

private:
    struct Lane;

    void startListening();
    void openStationPorts();
    void scanForStations();
    void survey(const QString &stationId, ZIVAvovada *service);
    void runNext(Lane *lane);
    void taskEnded(Lane *lane, const TaskResult &result, const QString &written);
    void planEnded(Lane *lane);
    void stationLeft(ZIVAvovada *service, const QString &reason);
    void frameCame(const FrameStruct &frame);
    void recordHeard(const ReadFrame &read, const QString &station);
    void recordResult(const TaskResult &result);
    void recordNodes(const QString &station, const QJsonObject &values);
    void store(bool stored);
    void finishIfDone();
    Lane *laneOf(ZIVAvovada *service) const;

    SiteDatabase *site;
    ConnectionChoice connection;
    QStringList wanted;
    QSet<QString> surveyed;          // stations whose survey has begun
    std::vector<std::unique_ptr<Lane>> lanes;
    std::unique_ptr<StationConnections> dialledIn;
    std::unique_ptr<TcpStations> stationPorts;   // several --tcp: one station on each
    FrameReader reader;
    QTimer listenWindow;             // a listening link takes stations until it runs out
    bool scanning = false;           // a scan, or the ports' own, is still looking
    bool stopping = false;
    bool cancelled = false;
    bool ended = false;
    int failed = 0;
    QString storeProblem;
};

#endif // PARKLINK_HOST_SITESURVEY_H
