/*
 * Opens the one connection a ConnectionChoice describes and reports its life through signals.
 * open() checks the choice, looks up a host name in the background if one is given, and
 * openTransport() builds the transport, hands it to the connection manager and opens it. The link
 * is then ready at once, or after a station or TCP peer connects. The flags waiting, connecting,
 * opened and lostReported are shared by the lambdas and handlers, so a loss while still connecting
 * is reported as failed, and any other loss only once.
 */
#include "link.h"

#include <QHostAddress>
#include <QHostInfo>

#include "argcheck.h"
#include "builtinsimulator.h"
#include "connection/ktconnectionmanager.h"
#include "connection/ktserialport.h"
#include "connection/kttcpclient.h"
#include "connection/kttcpserver.h"
#include "connection/ktudpclient.h"
#include "core/task/zivavovada.h"

namespace {

// Renews a UDP subscription before a typical NAT mapping expires.
constexpr int UDP_SUBSCRIPTION_MS = 20000;

} // namespace

// With no manager given, the ZIVAvovada instance's manager is used.
Link::Link(const ConnectionChoice &choice, QObject *parent, KTConnectionManager *connections)
    : QObject(parent),
      choice(choice),
      connections(connections != nullptr ? connections : ZIVAvovada::getInstance()->getConnectionManager())
{
    stationWait.setSingleShot(true);
    // The timer fires only if no station arrived in time, since a connecting station stops it.
    connect(&stationWait, &QTimer::timeout, this, [this]() {
        waiting = false;
        emit failed(tr("no station connected within %1 s").arg(this->choice.waitSeconds));
    });
}

Link::~Link()
{
    close();
}

void Link::setSubscription(const QString &deviceId)
{
    subscribeId = deviceId;
}

void Link::open()
{
    const QString problem = choice.problem();
    if (!problem.isEmpty()) {
        emit failed(problem);
        return;
    }
    if (!needsLookup()) {
        openTransport(choice.host);
        return;
    }
    // A name is looked up in the background: a window must not freeze
    // while a name server takes its time.
    lookupId = QHostInfo::lookupHost(choice.host, this, &Link::hostFound);
}

bool Link::needsLookup() const
{
    const bool network = choice.kind != ConnectionChoice::Sim && choice.kind != ConnectionChoice::Serial;
    // Only network kinds whose host is non-empty and not already an address text need a lookup.
    return network && !choice.host.isEmpty() && QHostAddress(choice.host).isNull();
}

// The transports take address text only; of the addresses a name has, the
// first IPv4 one is taken.
void Link::hostFound(const QHostInfo &info)
{
    // An answer to a lookup that close() abandoned.
    if (info.lookupId() != lookupId)
        return;
    lookupId = -1;
    const QList<QHostAddress> found = info.addresses();
    if (found.isEmpty()) {
        emit failed(tr("cannot resolve host \"%1\"").arg(choice.host));
        return;
    }
    // With no IPv4 address among them, the first address is used.
    QHostAddress address = found.first();
    for (const QHostAddress &candidate : found) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            address = candidate;
            break;
        }
    }
    openTransport(address.toString());
}

void Link::openTransport(const QString &address)
{
    QString error;
    // Text that is not an address, such as an empty host, becomes empty here.
    KTAbstractConnection *transport = createTransport(QHostAddress(address).toString(), &error);
    if (transport == nullptr) {
        emit failed(error);
        return;
    }
    connections->setConn(transport);
    lostReported = false;
    // Before open(): a link may be lost while it is being made.
    connect(connections, &KTConnectionManager::sigLinkLost, this,
            [this](ConnectionType, const QString &, const QString &reason) { linkLost(reason); });
    if (!connections->open()) {
        // All of the manager's connections to this link are dropped before closing it, so nothing
        // the close raises reaches the link's handlers.
        disconnect(connections, nullptr, this, nullptr);
        connections->close();
        emit failed(openFailure());
        return;
    }
    opened = true;
    // The first subscription goes out at once, not one interval later.
    if (choice.kind == ConnectionChoice::Udp && !subscribeId.isEmpty())
        QMetaObject::invokeMethod(transport, "keepUdpAlive", Qt::DirectConnection);
    connect(connections, &KTConnectionManager::sigConnectionGone, this,
            [this](ConnectionType, const QString &key) { peerGone(key); });
    // Serial, Sim and Udp are ready as soon as the transport is open.
    if (choice.kind == ConnectionChoice::Listen)
        waitForStation();
    else if (choice.kind == ConnectionChoice::Tcp || choice.kind == ConnectionChoice::Server)
        waitForConnection();
    else
        emit ready();
}

void Link::close()
{
    // The answer is left to come and be ignored: Qt 5 leaks the callback of
    // a lookup it is told to abort.
    lookupId = -1;
    // The manager is disconnected and closed only when openTransport() had opened it.
    if (opened) {
        disconnect(manager(), nullptr, this, nullptr);
        manager()->close();
        opened = false;
    }
    if (simulator)
        simulator->stop();
}

KTAbstractConnection *Link::createTransport(const QString &address, QString *error)
{
    switch (choice.kind) {
    case ConnectionChoice::Sim:
        return startSimulator(error);
    case ConnectionChoice::Serial:
        return serialPort(choice.portName, choice.wired);
    case ConnectionChoice::Tcp:
    // Both kinds use a TCP client and differ only in its mode.
    case ConnectionChoice::Server: {
        auto *client = new KTTcpClient;
        client->setTargetIp(address);
        client->setTargetPort(choice.port);
        client->setMode(choice.kind == ConnectionChoice::Server ? CLIENT_MODE_SERVER : CLIENT_MODE_DIRECT);
        return client;
    }
    case ConnectionChoice::Udp: {
        auto *udp = new KTUdpClient;
        udp->setTargetIp(address);
        udp->setTargetPort(choice.port);
        if (!subscribeId.isEmpty()) {
            udp->setSubscribeId(subscribeId);
            udp->setSubscription(UDP_SUBSCRIPTION_MS);
        }
        return udp;
    }
    case ConnectionChoice::Listen: {
        auto *server = new KTTcpServer;
        server->setAddress(address);
        server->setPort(choice.port);
        return server;
    }
    }
    return nullptr;
}

KTAbstractConnection *Link::serialPort(const QString &name, bool wired)
{
    auto *port = new KTSerialPort;
    port->setPortName(name);
    port->setBaudRate(choice.baudRate);
    port->setParity(choice.parity);
    port->setDataBits(choice.dataBits);
    port->setStopBits(choice.stopBits);
    port->setIsWired(wired);
    return port;
}

KTAbstractConnection *Link::startSimulator(QString *error)
{
    // The simulator is kept so that close() can stop it, and it is dropped again if it fails to
    // start.
    simulator = BuiltinSimulator::create();
    if (!simulator) {
        *error = tr("this program has no built-in simulator");
        return nullptr;
    }
    QString reason;
    if (!simulator->start(&reason)) {
        *error = tr("cannot start the built-in simulator: %1").arg(reason);
        simulator.reset();
        return nullptr;
    }
    return serialPort(simulator->portName(), simulator->isWired());
}

QString Link::openFailure() const
{
    const QString peer = QStringLiteral("%1:%2").arg(choice.host).arg(choice.port);
    switch (choice.kind) {
    case ConnectionChoice::Serial:
        return tr("cannot open serial port %1: %2").arg(choice.portName, serialOpenProblem(choice.portName));
    case ConnectionChoice::Listen:
        return tr("cannot listen on %1 (in use or not permitted)")
            .arg(choice.host.isEmpty() ? QString::number(choice.port) : peer);
    case ConnectionChoice::Sim:
        return tr("cannot open the built-in simulator's port");
    default:
        return tr("cannot connect to %1").arg(peer);
    }
}

void Link::waitForStation()
{
    waiting = true;
    emit notice(tr("waiting up to %1 s for a station to connect on port %2")
                  .arg(choice.waitSeconds)
                  .arg(choice.port));
    connect(manager(), &KTConnectionManager::sigConnectionCome, this, [this](ConnectionType, const QString &key) {
        emit notice(tr("station connected from %1").arg(key));
        // Every station that connects is recorded, even after the wait is over; only the first one
        // ends the wait.
        stations.insert(key);
        if (!waiting)
            return;
        waiting = false;
        stationWait.stop();
        emit ready();
    });
    // Seconds become milliseconds: 30 gives 30000.
    stationWait.start(choice.waitSeconds * 1000);
}

// The TCP client connects in the background and tells when it is done.
void Link::waitForConnection()
{
    connecting = true;
    connect(manager(), &KTConnectionManager::sigConnectionCome, this, [this]() {
        // Only the first connection while connecting makes the link ready.
        if (!connecting)
            return;
        connecting = false;
        emit ready();
    });
}

void Link::peerGone(const QString &key)
{
    // A listening link stays up when one station leaves.
    if (choice.kind == ConnectionChoice::Listen) {
        emit notice(tr("station %1 disconnected").arg(key));
        stations.remove(key);
        // With no station left nothing can answer the command.
        if (stations.isEmpty() && !waiting)
            emit stationsGone(tr("station %1 disconnected and no other station is connected").arg(key));
        return;
    }
    // Setting this keeps a following link-lost signal from reporting the same loss again.
    lostReported = true;
    emit lost(tr("connection to %1 closed by the peer").arg(key));
}

void Link::linkLost(const QString &reason)
{
    // A loss before the link was ready is reported as a failure to open, not as a loss. A
    // listening link passes the manager's reason; other kinds give the usual open-failure text.
    if (connecting || waiting) {
        connecting = false;
        waiting = false;
        stationWait.stop();
        const QString failure = choice.kind == ConnectionChoice::Listen ? reason : openFailure();
        close();
        emit failed(failure);
        return;
    }
    // A peer that closed the connection has been told of already.
    if (lostReported)
        return;
    lostReported = true;
    emit lost(tr("link lost: %1").arg(reason));
}
