/*
 * TCP transports for the simulator. SimSocketLink wraps an accepted socket, takes ownership of it
 * and passes every readable chunk to received(). When the peer disconnects, it removes itself from
 * the engine and is deleted. SimAppServerLink reaches only stations whose ids subscribe() has
 * added. SimDialLink connects out for a station, tells the engine each time it connects and, after
 * each drop or failed attempt, dials again once the reconnect interval has passed.
 */
#include "simtcplinks.h"

#include <QHostAddress>

#include "simdevice.h"
#include "simengine.h"

namespace {

QString peerText(const QTcpSocket *socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

} // namespace

SimSocketLink::SimSocketLink(SimEngine *engine, QTcpSocket *socket, const QString &kind)
    : SimLink(engine, QStringLiteral("%1 %2").arg(kind, peerText(socket))), socket(socket)
{
    // Parenting the socket to the link deletes it with the link.
    socket->setParent(this);
    // Disables Nagle's algorithm so short frames leave at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this]() { received(this->socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, [this]() {
        this->engine->log(1, QStringLiteral("%1 has gone").arg(linkName));
        this->engine->removeLink(this);
        // deleteLater(), because this runs inside the socket's own signal.
        deleteLater();
    });
}

void SimSocketLink::write(const QByteArray &bytes)
{
    socket->write(bytes);
}

SimAppServerLink::SimAppServerLink(SimEngine *engine, QTcpSocket *socket)
    : SimSocketLink(engine, socket, QStringLiteral("app-server"))
{
}

bool SimAppServerLink::reaches(const SimDevice *device) const
{
    // Only stations, and only subscribed ids; every other device is out of reach.
    return device->type() == DEVICE_STATION && stations.contains(device->id());
}

void SimAppServerLink::subscribe(const QString &stationId)
{
    // Subscribing again is harmless: the set ignores duplicates and only the first time is logged.
    if (!stations.contains(stationId))
        engine->log(1, QStringLiteral("%1 subscribes to station %2").arg(linkName, stationId));
    stations.insert(stationId);
}

SimDialLink::SimDialLink(SimEngine *engine, SimDevice *station, const QString &host, quint16 port)
    : SimLink(engine, QStringLiteral("%1 to %2:%3").arg(station->name(), host).arg(port)),
      station(station), host(host), port(port)
{
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Single-shot, so each disconnection arms one attempt.
    redial.setSingleShot(true);
    redial.setInterval(engine->config().reconnectMs);
    connect(&redial, &QTimer::timeout, this, &SimDialLink::dial);
    connect(&socket, &QTcpSocket::readyRead, this, [this]() { received(socket.readAll()); });
    connect(&socket, &QTcpSocket::stateChanged, this, &SimDialLink::stateChanged);
}

SimDialLink::~SimDialLink()
{
    // The socket reports its closing while this object is half gone.
    socket.disconnect(this);
}

void SimDialLink::dial()
{
    // Reset on each attempt, so a drop after a connection logs at level 2, while a failed attempt
    // with a new cause logs at level 1.
    connectedOnce = false;
    socket.connectToHost(host, port);
}

void SimDialLink::write(const QByteArray &bytes)
{
    // Bytes written while not connected are dropped.
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.write(bytes);
}

void SimDialLink::stateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectedState) {
        connectedOnce = true;
        // Cleared so that the same failure after a later drop is logged again at level 1.
        lastFailure.clear();
        engine->log(1, QStringLiteral("%1 is connected").arg(linkName));
        engine->linkUp(this);
    } else if (state == QAbstractSocket::UnconnectedState) {
        // A host that cannot be reached is worth a line, once per cause;
        // the attempts that follow it are detail.
        if (!connectedOnce && socket.errorString() != lastFailure) {
            lastFailure = socket.errorString();
            engine->log(1, QStringLiteral("%1 cannot connect: %2; dialling again every %3 ms")
                               .arg(linkName, lastFailure).arg(redial.interval()));
        } else {
            engine->log(2, QStringLiteral("%1 is not connected; dialling again soon").arg(linkName));
        }
        // Armed on every unconnected state, after both a failed attempt and a drop.
        redial.start();
    }
}
