#ifndef PARKLINK_GATEWAY_STATIONSESSION_H
#define PARKLINK_GATEWAY_STATIONSESSION_H

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "core/protocol/protocolparser.h"
#include "silencewatch.h"

class StationQueue;

// One station connection of the gateway: who is on it (learned from the
// station's own frames), what its registration and heartbeats said, and
// the queue of its commands once it has had one.
class StationSession
{
public:
    explicit StationSession(const QString &peerKey);

    QString peer() const { return peerKey; }
    QString stationId() const { return id; }
    // The station on the connection names itself, from now on.
    void setStationId(const QString &stationId);
    // When the connection began to go by its station ID: of two
    // connections of one station, the newer one holds it.
    QDateTime connected() const { return boundAt; }

    // Takes note of a frame from the station. True when it changed what the
    // station's status says beyond the time it was last seen.
    bool observe(const FrameStruct &frame);

    // The station's status object; `firstSeen` is the first time this
    // gateway heard the station at all, `reason` why it is offline.
    QJsonObject status(bool online, const QString &gateway, const QDateTime &firstSeen,
                       const QString &reason = QString()) const;
    // When the station was last heard and whether it has gone silent.
    const SilenceWatch &silence() const { return watch; }
    // When the status last went out, so that last-seen is refreshed now and
    // then even while nothing else changes.
    QDateTime lastPublished;

    // The other gateway that holds this station while this connection is
    // a duplicate of the one there; empty while the connection is the
    // station's own.
    QString duplicateOf() const { return otherHolder; }
    void setDuplicateOf(const QString &gateway) { otherHolder = gateway; }

    // Not owned: a queue outlives its connection until its running
    // command has its result.
    StationQueue *commands() const { return queue; }
    void setCommands(StationQueue *commands) { queue = commands; }

private:
    QString peerKey;
    QString id;
    SilenceWatch watch;
    QDateTime boundAt;
    QJsonObject registration;
    QJsonObject heartbeat;
    StationQueue *queue = nullptr;
    QString otherHolder;
};

#endif // PARKLINK_GATEWAY_STATIONSESSION_H
