/*
 * Keeps what one station connection learnt from its frames: its ID and when it was bound, its
 * registration and last heartbeat, and when it was last heard. observe decides whether a frame is
 * news for the status, and status builds the published object from these without changing them.
 */
#include "stationsession.h"

#include "nodereadings.h"
#include "timestamp.h"

StationSession::StationSession(const QString &peerKey)
    : peerKey(peerKey)
{
}

void StationSession::setStationId(const QString &stationId)
{
    id = stationId;
    // Reset on each binding, so connected() gives the time of the latest one.
    boundAt = QDateTime::currentDateTimeUtc();
}

bool StationSession::observe(const FrameStruct &frame)
{
    const QJsonObject beat = NodeReadings::stationHeartbeat(frame);
    // Every frame is noted on the watch, along with whether it carried a heartbeat.
    watch.heard(!beat.isEmpty());
    const QJsonObject registered = NodeReadings::stationRegistration(frame);
    // A registration always counts as a change, even when it repeats the last one.
    if (!registered.isEmpty()) {
        registration = registered;
        return true;
    }
    if (beat.isEmpty())
        return false;
    // The station's clock moves with every heartbeat; only a change in what
    // it measures is news.
    auto measured = [](QJsonObject reading) {
        reading.remove(QStringLiteral("time"));
        return reading;
    };
    // Two heartbeats differing only in "time" give false; a first heartbeat, compared with the
    // empty object, gives true unless "time" is its only key.
    const bool changed = measured(beat) != measured(heartbeat);
    heartbeat = beat;
    return changed;
}

QJsonObject StationSession::status(bool online, const QString &gateway, const QDateTime &firstSeen,
                                   const QString &reason) const
{
    // An invalid time gives empty text; a session never bound has "connected" as "".
    QJsonObject object{
        {QStringLiteral("station"), id},
        {QStringLiteral("online"), online},
        {QStringLiteral("gateway"), gateway},
        {QStringLiteral("peer"), peerKey},
        {QStringLiteral("connected"), Timestamp::text(boundAt)},
        {QStringLiteral("firstSeen"), Timestamp::text(firstSeen)},
        {QStringLiteral("lastSeen"), Timestamp::text(watch.lastSeen())},
    };
    if (!reason.isEmpty())
        object.insert(QStringLiteral("reason"), reason);
    if (!registration.isEmpty())
        object.insert(QStringLiteral("registration"), registration);
    if (!heartbeat.isEmpty())
        object.insert(QStringLiteral("heartbeat"), heartbeat);
    return object;
}
