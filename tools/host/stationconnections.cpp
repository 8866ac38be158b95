#include "stationconnections.h"

#include <QTimer>

#include "stationlink.h"
#include "connection/ktconnectionmanager.h"
#include "connection/kttcpserver.h"
#include "core/task/zivavovada.h"

// One station's connection: a manager of its own whose transport sends on
// that connection only, and the task service on it.
struct StationConnections::Connection {
    Connection(KTTcpServer *server, const QString &key, const QString &stationId, int order, DeviceManager *devices)
        : stationId(stationId), order(order), link(new StationLink(server, key)), service(&manager, devices)
    {
        manager.setConn(link);
        manager.open();
    }
    ~Connection() { manager.close(); }

    QString stationId;
    int order;           // of arrival: of two connections of one station the newer wins
    KTConnectionManager manager;
    StationLink *link;   // the manager's, released by close()
    ZIVAvovada service;
};

StationConnections::StationConnections(KTConnectionManager *manager, DeviceManager *devices, QObject *parent)
    : QObject(parent), manager(manager), devices(devices)
{
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this](ConnectionType, const QString &key, const FrameStruct &frame) { frameCame(key, frame); });
    connect(manager, &KTConnectionManager::sigConnectionGone, this,
            [this](ConnectionType, const QString &key) { connectionGone(key); });
}

StationConnections::~StationConnections() = default;

ZIVAvovada *StationConnections::serviceOf(const QString &stationId) const
{
    // Of two connections of one station (it dialled again before the old
    // one was seen to close), the newer one is used.
    const Connection *found = nullptr;
    for (const std::shared_ptr<Connection> &connection : byKey) {
        if (connection->stationId == stationId && (found == nullptr || connection->order > found->order))
            found = connection.get();
    }
    return found != nullptr ? const_cast<ZIVAvovada *>(&found->service) : nullptr;
}

QStringList StationConnections::stations() const
{
    QStringList ids;
    for (const std::shared_ptr<Connection> &connection : byKey) {
        if (!ids.contains(connection->stationId))
            ids << connection->stationId;
    }
    ids.sort();
    return ids;
}

void StationConnections::frameCame(const QString &key, const FrameStruct &frame)
{
    auto known = byKey.constFind(key);
    if (known != byKey.constEnd()) {
        (*known)->link->receive(frame);
        return;
    }
    // A connection is taken on by the first frame its station sends of
    // itself; until then nobody can tell whom a command on it would reach.
    auto *server = qobject_cast<KTTcpServer *>(manager->getConn());
    if (server == nullptr || frame.type != DEVICE_STATION)
        return;
    auto connection = std::make_shared<Connection>(server, key, frame.id, ++arrivals, devices);
    byKey.insert(key, connection);
    emit stationArrived(frame.id, &connection->service);
    connection->link->receive(frame);
}

void StationConnections::connectionGone(const QString &key)
{
    std::shared_ptr<Connection> connection = byKey.take(key);
    if (!connection)
        return;
    emit stationLeft(connection->stationId, &connection->service,
                     tr("station %1 disconnected (%2)").arg(connection->stationId, key));
    connection->service.cancelTask();
    release(connection);
}

// A task still on the service ends (cancelled) in the next turns of the
// event loop and is told of to whoever runs it; only then does the
// service go.
void StationConnections::release(const std::shared_ptr<Connection> &connection)
{
    QTimer::singleShot(0, this, [this, connection]() {
        if (connection->service.getTask() != nullptr)
            release(connection);
    });
}
