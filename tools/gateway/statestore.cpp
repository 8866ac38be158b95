/*
 * Turns what stations and nodes report into retained state topics posted through the Outbox, and
 * keeps on disk which stations it has seen and each node's last parking state. restore must run
 * first: it loads both tables and prepares the two save queries, without which save does nothing.
 * Each station frame goes through frameHeard, which refreshes the station status when it changed
 * or a minute has passed and hands every carried node frame to nodeHeard. Node presence lives only
 * in memory, one SilenceWatch per node, and checkNodes turns overdue nodes offline.
 */
#include "statestore.h"

#include <QLoggingCategory>
#include <QSqlError>

#include "nodereadings.h"
#include "outbox.h"
#include "statedatabase.h"
#include "stationsession.h"
#include "timestamp.h"

namespace {
Q_LOGGING_CATEGORY(lcStates, "parklink.gateway.states", QtInfoMsg)

// A station's status is sent again after this long even when nothing but
// its last-seen time changed.
const qint64 STATUS_REFRESH_S = 60;
// A node without a heartbeat interval of its own, or with a long one, is
// taken for gone after this long.
const qint64 NODE_SILENCE_CAP_MS = 3600 * 1000;

const char TOPIC_STATION_STATUS[] = "parklink/station/%1/status";
const char TOPIC_NODE_PARKING[] = "parklink/node/%1/parking";
const char TOPIC_NODE_STATUS[] = "parklink/node/%1/status";

QString topic(const char *pattern, const QString &id)
{
    // Fills the pattern's single %1; e.g. station A1 gives parklink/station/A1/status.
    return QString::fromLatin1(pattern).arg(id);
}
} // namespace

StateStore::StateStore(const QString &gateway, Outbox *outbox)
    : gateway(gateway), outbox(outbox)
{
}

void StateStore::restore(StateDatabase *database)
{
    const QSqlDatabase connection = database->connection();
    this->database = connection;
    // Loading both tables before any frame is handled lets stationBound and nodeHeard tell a known
    // station or an unchanged parking state from a new one across restarts.
    QSqlQuery stations(QStringLiteral("SELECT id, firstSeen FROM stations"), connection);
    while (stations.next())
        firstSeen.insert(stations.value(0).toString(), QDateTime::fromString(stations.value(1).toString(), Qt::ISODateWithMs));
    QSqlQuery nodes(QStringLiteral("SELECT id, parking FROM nodes"), connection);
    while (nodes.next())
        parkingStates.insert(nodes.value(0).toString(), nodes.value(1).toString());
    saveStation = QSqlQuery(connection);
    saveStation.prepare(QStringLiteral("INSERT OR REPLACE INTO stations (id, firstSeen) VALUES (?, ?)"));
    saveParking = QSqlQuery(connection);
    saveParking.prepare(QStringLiteral("INSERT OR REPLACE INTO nodes (id, parking) VALUES (?, ?)"));
}

void StateStore::stationBound(const QString &id)
{
    // Only the first binding of an id is recorded, so firstSeen keeps the earliest time, across
    // restarts too once the row is saved.
    if (firstSeen.contains(id))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    firstSeen.insert(id, now);
    save(&saveStation, id, now.toString(Qt::ISODateWithMs));
}

void StateStore::save(QSqlQuery *query, const QString &id, const QString &value)
{
    // A query that restore has not prepared has no text, and then the value stays in memory only.
    if (query->lastQuery().isEmpty())
        return;
    query->addBindValue(id);
    query->addBindValue(value);
    if (!query->exec())
        qCWarning(lcStates).noquote() << QStringLiteral("%1 is not kept on disk: %2").arg(id, query->lastError().text());
}

void StateStore::frameHeard(StationSession *station, const ReadFrame &read, const QList<ReadFrame> &carried)
{
    const bool changed = station->observe(read.frame);
    // The status is due on a change, or when the last one was posted STATUS_REFRESH_S seconds ago
    // or more; e.g. a quiet frame 60 s after the last post sends it again.
    const bool due = changed || station->lastPublished.secsTo(QDateTime::currentDateTimeUtc()) >= STATUS_REFRESH_S;
    // Without an id the status has no topic and is not sent, but the carried node frames are still
    // handled.
    if (due && !station->stationId().isEmpty())
        publishStatus(station, true);
    for (const ReadFrame &nodeFrame : carried)
        nodeHeard(read, nodeFrame);
}

void StateStore::stationOnline(StationSession *station)
{
    publishStatus(station, true);
}

void StateStore::stationLeftOnline(QJsonObject status, const QString &reason)
{
    // Works on a copy of a status already built, so it needs no session; the topic's id is read
    // from that status's own station field.
    status.insert(QStringLiteral("online"), false);
    status.insert(QStringLiteral("reason"), reason);
    outbox->postJson(topic(TOPIC_STATION_STATUS, status.value(QStringLiteral("station")).toString()), status,
                     Publication::State, 1, true, true);
}

void StateStore::stationOffline(StationSession *station, const QString &reason)
{
    publishStatus(station, false, reason);
}

void StateStore::publishStatus(StationSession *station, bool online, const QString &reason)
{
    const QString id = station->stationId();
    // Stamped before posting, so frameHeard measures the refresh from this post whatever its
    // cause, an offline one included.
    station->lastPublished = QDateTime::currentDateTimeUtc();
    outbox->postJson(topic(TOPIC_STATION_STATUS, id), station->status(online, gateway, firstSeen.value(id), reason),
                     Publication::State, 1, true, true);
}

QString StateStore::silenceReason(const SilenceWatch &watch, qint64 limitMs)
{
    // One decimal each; e.g. 190500 ms silent with a 180000 ms limit reads "silent for 190.5 s
    // (limit 180.0 s)".
    return QStringLiteral("silent for %1 s (limit %2 s)").arg(watch.silentMs() / 1000.0, 0, 'f', 1).arg(limitMs / 1000.0, 0, 'f', 1);
}

void StateStore::checkNodes(qint64 fixedMs)
{
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        NodePresence &node = it.value();
        // Only online nodes are checked, so an overdue node is announced offline once; nodeHeard
        // brings it back online.
        if (!node.online || !node.watch.overdue(fixedMs, NODE_SILENCE_CAP_MS))
            continue;
        // The limit is recomputed for the message with the same arguments that overdue used.
        publishNodeStatus(it.key(), &node, false, silenceReason(node.watch, node.watch.limitMs(fixedMs, NODE_SILENCE_CAP_MS)));
    }
}

// Online and last seen with the node's last heartbeat; a change between
// online and offline is kept on disk like any other change.
void StateStore::publishNodeStatus(const QString &id, NodePresence *node, bool online, const QString &reason)
{
    // Only a flip between online and offline is durable; repeating the same state posts it
    // retained but in memory only.
    const bool change = node->online != online;
    node->online = online;
    QJsonObject status = node->status;
    status.insert(QStringLiteral("online"), online);
    status.insert(QStringLiteral("lastSeen"), Timestamp::text(node->watch.lastSeen()));
    if (!reason.isEmpty())
        status.insert(QStringLiteral("reason"), reason);
    outbox->postJson(topic(TOPIC_NODE_STATUS, id), status, Publication::State, 1, true, change);
}

void StateStore::nodeHeard(const ReadFrame &stationFrame, const ReadFrame &nodeFrame)
{
    const FrameStruct &frame = nodeFrame.frame;
    // Path and receive time are taken once, so the parking and status readings of one frame share
    // time and eventTime.
    const QJsonObject path = NodeReadings::forwardingPath(stationFrame.frame);
    const QDateTime received = QDateTime::currentDateTimeUtc();
    auto with = [&](const QJsonObject &reading) {
        QJsonObject published = NodeReadings::arrived(reading, path, received);
        published.insert(QStringLiteral("node"), frame.id);
        published.insert(QStringLiteral("station"), stationFrame.frame.id);
        published.insert(QStringLiteral("gateway"), gateway);
        return published;
    };
    const QJsonObject parking = NodeReadings::parking(frame);
    if (!parking.isEmpty()) {
        const QString state = parking.value(QStringLiteral("state")).toString();
        // Only a new state name is published; an unknown node compares against an empty string, so
        // its first state is always published.
        if (parkingStates.value(frame.id) != state) {
            // Queued and kept as known in one transaction: a gateway killed
            // in between neither loses the change nor sends it twice.
            const bool atomic = database.isOpen() && database.transaction();
            outbox->postJson(topic(TOPIC_NODE_PARKING, frame.id), with(parking), Publication::State, 1, true, true);
            parkingStates.insert(frame.id, state);
            save(&saveParking, frame.id, state);
            if (atomic)
                database.commit();
            qCInfo(lcStates).noquote() << QStringLiteral("node %1 via station %2: %3")
                                              .arg(frame.id, stationFrame.frame.id, parking.value(QStringLiteral("text")).toString());
        }
    }
    const QJsonObject heartbeat = NodeReadings::heartbeat(frame);
    // operator[] creates the entry on a node's first frame, offline with an empty status, so the
    // check below posts it online.
    NodePresence &node = nodes[frame.id];
    // Only heartbeats count as reports, so the learnt limit follows the heartbeat interval, while
    // any frame resets the silence.
    node.watch.heard(!heartbeat.isEmpty());
    if (!heartbeat.isEmpty())
        node.status = with(heartbeat);
    else if (node.status.isEmpty())
        node.status = with({});
    // A status goes out on every heartbeat, and on other frames only while the node is marked
    // offline, which brings it back online.
    if (!heartbeat.isEmpty() || !node.online)
        publishNodeStatus(frame.id, &node, true);
}
