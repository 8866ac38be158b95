/*
 * Keeps the held stations, each with the nodes heard through it, plus an index from node ID to its
 * station, and turns their changes into publications. Joins, leaves and duplicates go out at once
 * as events on the gateway's event topic. The retained device list goes out one second after the
 * first of a burst of changes, and once a minute when only last-seen times moved. Frames from held
 * stations update last-seen times and versions, and a node carried by a different station moves to
 * it. The described signal reports joins and version changes.
 */
#include "devicedirectory.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "nodereadings.h"
#include "outbox.h"
#include "timestamp.h"

namespace {
Q_LOGGING_CATEGORY(lcDirectory, "parklink.gateway.devicedirectory", QtInfoMsg)

// Joins and leaves of many stations at once (a gateway that starts, a
// network that comes back) go out as one list.
const int CHANGE_DELAY_MS = 1000;
// Only the last-seen times moved: the list is sent again this often.
const int REFRESH_MS = 60000;

// An empty text becomes JSON null, so the list shows a value as unknown rather than as "".
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue timeOrNull(const QDateTime &time)
{
    // An invalid time becomes null too, for the same reason.
    return time.isValid() ? QJsonValue(Timestamp::text(time)) : QJsonValue();
}
} // namespace

DeviceDirectory::DeviceDirectory(const QString &gateway, Outbox *outbox, QObject *parent)
    : QObject(parent), gateway(gateway), outbox(outbox)
{
    soon.setSingleShot(true);
    soon.setInterval(CHANGE_DELAY_MS);
    connect(&soon, &QTimer::timeout, this, &DeviceDirectory::publishList);
    refresh.setInterval(REFRESH_MS);
    connect(&refresh, &QTimer::timeout, this, [this] {
        // A minute in which no frame was heard sends nothing.
        if (lastSeenMoved)
            publishList();
    });
    refresh.start();
}

void DeviceDirectory::stationJoined(const QString &id, const QString &peer)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto known = stations.find(id);
    // A known ID keeps its joined time, nodes and last-seen; only the peer changes, with no join
    // event and no described signal, but the list is republished.
    if (known != stations.end()) {
        // The station dialled in again before its old connection went.
        known->second.peer = peer;
        changed();
        return;
    }
    StationEntry &station = stations[id];
    station.peer = peer;
    station.joined = now;
    station.lastSeen = now;
    announce(QStringLiteral("join"), QStringLiteral("station"), id, {{QStringLiteral("peer"), peer}});
    // Firmware version still unknown, so it is sent empty.
    emit described(QStringLiteral("station"), id, QString(), QString());
    changed();
}

void DeviceDirectory::stationLeft(const QString &id, const QString &reason)
{
    const auto found = stations.find(id);
    // An ID that is not held is ignored: no event, no list.
    if (found == stations.end())
        return;
    // The node index forgets them too, so a node heard later through another station joins afresh
    // with no leave for this one.
    for (const auto &node : found->second.nodes)
        stationOfNode.remove(node.first);
    stations.erase(found);
    announce(QStringLiteral("leave"), QStringLiteral("station"), id, {{QStringLiteral("reason"), reason}});
    changed();
}

void DeviceDirectory::stationDuplicated(const QString &id, const QString &peer, const QString &holder)
{
    // Only an event: the station map is untouched, so the list does not change.
    announce(QStringLiteral("duplicate"), QStringLiteral("station"), id,
             {{QStringLiteral("peer"), peer}, {QStringLiteral("heldBy"), holder}});
}

void DeviceDirectory::frameHeard(const QString &stationId, const ReadFrame &read, const QList<ReadFrame> &carried)
{
    const auto found = stations.find(stationId);
    // Frames of stations not held, duplicates included, and frames sent to the device are ignored;
    // only what the station itself sent counts as heard.
    if (found == stations.end() || read.toDevice)
        return;
    StationEntry &station = found->second;
    station.lastSeen = QDateTime::currentDateTimeUtc();
    // A new last-seen time does not call changed(); it only lets the next minute's refresh send
    // the list.
    lastSeenMoved = true;
    const QString version = NodeReadings::stationRegistration(read.frame).value(QStringLiteral("appVersion")).toString();
    // An empty version leaves the known one as it is; only a new non-empty one is stored,
    // signalled and republished.
    if (!version.isEmpty() && version != station.appVersion) {
        station.appVersion = version;
        emit described(QStringLiteral("station"), stationId, QString(), version);
        changed();
    }
    for (const ReadFrame &nodeFrame : carried) {
        if (nodeFrame.frame.type == DEVICE_NODE)
            nodeHeard(station, stationId, nodeFrame.frame);
    }
}

QList<DeviceSighting> DeviceDirectory::sightings() const
{
    QList<DeviceSighting> seen;
    // Stations come in ID order, each followed by its nodes in ID order; only node sightings carry
    // a station ID.
    for (const auto &station : stations) {
        DeviceSighting held;
        held.kind = DEVICE_STATION;
        held.id = station.first;
        held.appVersion = station.second.appVersion;
        held.time = station.second.lastSeen;
        seen << held;
        for (const auto &node : station.second.nodes) {
            DeviceSighting heard;
            heard.kind = DEVICE_NODE;
            heard.id = node.first;
            heard.station = station.first;
            heard.appVersion = node.second.appVersion;
            heard.bootVersion = node.second.bootVersion;
            heard.time = node.second.lastSeen;
            seen << heard;
        }
    }
    return seen;
}

void DeviceDirectory::nodeHeard(StationEntry &station, const QString &stationId, const FrameStruct &frame)
{
    // Empty for a node never heard before, so a first hearing also counts as a join.
    const QString before = stationOfNode.value(frame.id);
    const bool joined = before != stationId;
    if (joined) {
        // Heard through another station now: it left that one.
        if (!before.isEmpty()) {
            // The node's entry under its old station goes, and the leave event names the station
            // that carries it now.
            stations[before].nodes.erase(frame.id);
            announce(QStringLiteral("leave"), QStringLiteral("node"), frame.id,
                     {{QStringLiteral("station"), before}, {QStringLiteral("reason"), QStringLiteral("heard through station %1").arg(stationId)}});
        }
        stationOfNode.insert(frame.id, stationId);
        announce(QStringLiteral("join"), QStringLiteral("node"), frame.id, {{QStringLiteral("station"), stationId}});
        changed();
    }
    // Created on first hearing; its last-seen time is the station's, just set by frameHeard.
    NodeEntry &node = station.nodes[frame.id];
    node.lastSeen = station.lastSeen;
    const QJsonObject report = NodeReadings::selfReport(frame);
    const QString app = report.value(QStringLiteral("appVersion")).toString();
    const QString boot = report.value(QStringLiteral("bootVersion")).toString();
    // Only non-empty, differing values replace a version: with app "1.2" known and a report of app
    // "" and boot "0.9", app stays "1.2" and boot becomes "0.9".
    if ((!app.isEmpty() && app != node.appVersion) || (!boot.isEmpty() && boot != node.bootVersion)) {
        node.appVersion = app.isEmpty() ? node.appVersion : app;
        node.bootVersion = boot.isEmpty() ? node.bootVersion : boot;
        changed();
    } else if (!joined) {
        return;
    }
    emit described(QStringLiteral("node"), frame.id, stationId, node.appVersion);
}

void DeviceDirectory::clear()
{
    stations.clear();
    stationOfNode.clear();
    // Sent at once, not after the delay, and with no stations left.
    publishList();
}

void DeviceDirectory::announce(const QString &event, const QString &kind, const QString &id, QJsonObject details)
{
    qCInfo(lcDirectory).noquote() << QStringLiteral("%1 %2: %3").arg(kind, id, event);
    // These keys are inserted after the caller's details, so they replace any of the same name;
    // events go out at QoS 1, not retained.
    details.insert(QStringLiteral("event"), event);
    details.insert(QStringLiteral("kind"), kind);
    details.insert(QStringLiteral("id"), id);
    details.insert(QStringLiteral("gateway"), gateway);
    details.insert(QStringLiteral("time"), Timestamp::now());
    outbox->postJson(QStringLiteral("parklink/gateway/%1/event").arg(gateway), details, Publication::Message, 1, false);
}

void DeviceDirectory::changed()
{
    // Only the first change of a burst starts the timer: changes at 0, 0.3 and 0.9 s go out as one
    // list at 1.0 s.
    if (!soon.isActive())
        soon.start();
}

void DeviceDirectory::publishList()
{
    // The list sent here covers every pending change and last-seen time, so neither timer has to
    // send it again.
    soon.stop();
    lastSeenMoved = false;
    QJsonArray list;
    for (const auto &station : stations) {
        QJsonArray nodes;
        for (const auto &node : station.second.nodes) {
            nodes.append(QJsonObject{{QStringLiteral("id"), node.first},
                                     {QStringLiteral("appVersion"), textOrNull(node.second.appVersion)},
                                     {QStringLiteral("bootVersion"), textOrNull(node.second.bootVersion)},
                                     {QStringLiteral("lastSeen"), timeOrNull(node.second.lastSeen)}});
        }
        list.append(QJsonObject{{QStringLiteral("id"), station.first},
                                {QStringLiteral("peer"), station.second.peer},
                                {QStringLiteral("appVersion"), textOrNull(station.second.appVersion)},
                                {QStringLiteral("joined"), timeOrNull(station.second.joined)},
                                {QStringLiteral("lastSeen"), timeOrNull(station.second.lastSeen)},
                                {QStringLiteral("nodes"), nodes}});
    }
    // Retained, at QoS 1, so a subscriber that comes later still gets the last list.
    outbox->postJson(QStringLiteral("parklink/gateway/%1/devices").arg(gateway),
                     {{QStringLiteral("gateway"), gateway}, {QStringLiteral("stations"), list},
                      {QStringLiteral("time"), Timestamp::now()}},
                     Publication::State, 1, true);
}
