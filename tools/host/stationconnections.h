#ifndef PARKLINK_HOST_STATIONCONNECTIONS_H
#define PARKLINK_HOST_STATIONCONNECTIONS_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "core/protocol/protocolparser.h"

class DeviceManager;
class KTConnectionManager;
class ZIVAvovada;

// The stations dialled in to a host's TCP server, each on its connection
// with a task service of its own, so that each runs its own tasks one at a
// time while the stations work side by side. A connection is known by the
// station ID its first frame names; frames on it go to its service only.
class StationConnections : public QObject
{
    Q_OBJECT
public:
    // `manager` carries the listening server; the services share `devices`.
    // Both must outlive this object.
    StationConnections(KTConnectionManager *manager, DeviceManager *devices, QObject *parent = nullptr);
    ~StationConnections() override;

    // The service of the station's newest connection; nullptr while it has
    // none.
    ZIVAvovada *serviceOf(const QString &stationId) const;
    QStringList stations() const;

signals:
    // A connection has named its station.
    void stationArrived(const QString &stationId, ZIVAvovada *service);
    // Its connection went; the service is deleted once control returns to
    // the event loop, its running task ended as a lost link.
    void stationLeft(const QString &stationId, ZIVAvovada *service, const QString &reason);

private:
    struct Connection;

    void frameCame(const QString &key, const FrameStruct &frame);
    void connectionGone(const QString &key);
    void release(const std::shared_ptr<Connection> &connection);

    KTConnectionManager *manager;
    DeviceManager *devices;
    QHash<QString, std::shared_ptr<Connection>> byKey;
    int arrivals = 0;
};

#endif // PARKLINK_HOST_STATIONCONNECTIONS_H
