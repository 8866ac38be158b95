#ifndef PARKLINK_GATEWAY_DEVICEDIRECTORY_H
#define PARKLINK_GATEWAY_DEVICEDIRECTORY_H

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>

#include "framereader.h"
#include "sitedatabase.h"

class Outbox;

// What exists behind the gateway: the stations it holds and the nodes heard
// through each, with their firmware versions and when they were last heard.
// It keeps the retained list of them up to date and announces every station
// and node that joins or leaves.
class DeviceDirectory : public QObject
{
    Q_OBJECT
public:
    DeviceDirectory(const QString &gateway, Outbox *outbox, QObject *parent = nullptr);

    // A station is held on the connection to `peer`.
    void stationJoined(const QString &id, const QString &peer);
    // A station the gateway no longer holds, and its nodes with it.
    void stationLeft(const QString &id, const QString &reason);
    // A connection of a station that another gateway holds: the other
    // connection is a live one too, and keeps the station.
    void stationDuplicated(const QString &id, const QString &peer, const QString &holder);
    // A frame from a held station, with the node frames it carries.
    void frameHeard(const QString &stationId, const ReadFrame &read, const QList<ReadFrame> &carried);
    // The gateway stops: it holds nothing any more.
    void clear();
    // Every station held and every node heard through one, as a site
    // database takes them.
    QList<DeviceSighting> sightings() const;

signals:
    // A station ("station") or node ("node") joined, or its firmware
    // version became known or changed; `station` is the node's station,
    // `version` the application firmware's, empty while unknown.
    void described(const QString &kind, const QString &id, const QString &station, const QString &version);

private:
    struct NodeEntry {
        QString appVersion;
        QString bootVersion;
        QDateTime lastSeen;
    };
    struct StationEntry {
        QString peer;
        QString appVersion;
        QDateTime joined;
        QDateTime lastSeen;
        std::map<QString, NodeEntry> nodes;   // by node ID, in order
    };

    void nodeHeard(StationEntry &station, const QString &stationId, const FrameStruct &frame);
    void announce(const QString &event, const QString &kind, const QString &id, QJsonObject details);
    void changed();
    void publishList();

    QString gateway;
    Outbox *outbox;
    std::map<QString, StationEntry> stations;   // by station ID, in order
    QHash<QString, QString> stationOfNode;
    QTimer soon;      // a change goes out shortly, many changes at once
    QTimer refresh;   // last-seen times go out now and then
    bool lastSeenMoved = false;
};

#endif // PARKLINK_GATEWAY_DEVICEDIRECTORY_H
