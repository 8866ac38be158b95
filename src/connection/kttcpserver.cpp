#include "connection/kttcpserver.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {
Q_LOGGING_CATEGORY(lcTcpServer, "parklink.connection.kttcpserver", QtInfoMsg)
}

KTTcpSocket::KTTcpSocket() = default;

KTTcpSocket::~KTTcpSocket() = default;

void KTTcpSocket::setSocket(QTcpSocket *s)
{
    socket = s;
    socketId = static_cast<int>(s->socketDescriptor());
    peerAddress = KTAbstractConnection::addressText(s->peerAddress());
    peerPort = s->peerPort();
    connect(s, &QTcpSocket::readyRead, this, &KTTcpSocket::onReceiveReady);
    connect(s, &QTcpSocket::disconnected, this, &KTTcpSocket::onDisconnected);
}

QTcpSocket *KTTcpSocket::getSocket()
{
    return socket;
}

QString KTTcpSocket::getKey() const
{
    return KTAbstractConnection::peerKey(peerAddress, peerPort);
}

void KTTcpSocket::sendData(const QByteArray &data)
{
    // No socket any more when a receiver of our own signals dropped this
    // client while its block was still being handled.
    if (data.isEmpty() || socket == nullptr)
        return;
    socket->write(data);
    emit sigDataSent(socketId, peerAddress, peerPort, data);
}

void KTTcpSocket::release()
{
    if (socket == nullptr)
        return;
    socket->disconnect(this);
    socket->close();
    // A server runs for days while stations come and go; their dead
    // sockets must not pile up under it.
    socket->deleteLater();
    socket = nullptr;
    emit sigDisconnected(socketId, peerAddress, peerPort);
}

void KTTcpSocket::onReceiveReady()
{
    const QByteArray bytes = socket->readAll();
    if (!bytes.isEmpty())
        emit sigRecvData(socketId, peerAddress, peerPort, bytes);
}

void KTTcpSocket::onDisconnected()
{
    release();
}

KTTcpServer::KTTcpServer()
    : KTAbstractConnection({DEVICE_STATION}, lcTcpServer())
{
}

KTTcpServer::~KTTcpServer()
{
    qDeleteAll(sockets);
    delete server;
}

QString KTTcpServer::getAddress() const
{
    return address;
}

void KTTcpServer::setAddress(const QString &listenAddress)
{
    address = listenAddress;
}

int KTTcpServer::getPort() const
{
    return port;
}

void KTTcpServer::setPort(int listenPort)
{
    port = listenPort;
}

ConnectionType KTTcpServer::getType()
{
    return CONNECTION_TCP_SERVER;
}

bool KTTcpServer::start()
{
    qCDebug(lcTcpServer).noquote().nospace() << QStringLiteral("tcp server run ") << QThread::currentThread();
    // A second start must not leave the first server listening and unowned.
    stop();
    server = new QTcpServer;
    connect(server, &QTcpServer::newConnection, this, &KTTcpServer::hasNewConnection, Qt::DirectConnection);
    connect(server, &QTcpServer::acceptError, this, &KTTcpServer::onAcceptError);
    const QHostAddress listenAddress = address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
    // A text that is no address (a host name, a typo) would otherwise listen
    // on every interface, wider than asked.
    if (!listenAddress.isNull() && server->listen(listenAddress, static_cast<quint16>(port)))
        return true;
    stop();
    return false;
}

bool KTTcpServer::stop()
{
    releaseLater(server);
    // Each client reports itself gone and leaves the table on the way.
    const QList<KTTcpSocket *> clients = sockets.values();
    for (KTTcpSocket *client : clients)
        client->release();
    endStreams();
    return true;
}

bool KTTcpServer::drop(const QString &clientKey)
{
    KTTcpSocket *client = clientsByKey.value(clientKey);
    if (client == nullptr)
        return false;
    client->release();
    return true;
}

void KTTcpServer::sendData(const QByteArray &data)
{
    // A copy: a receiver of sigDataSent may stop us halfway.
    const QList<KTTcpSocket *> clients = sockets.values();
    for (KTTcpSocket *client : clients)
        client->sendData(data);
}

bool KTTcpServer::sendTo(const QString &clientKey, const QByteArray &data)
{
    KTTcpSocket *client = clientsByKey.value(clientKey);
    if (client == nullptr)
        return false;
    client->sendData(data);
    return true;
}

void KTTcpServer::readPending(const QString &from)
{
    KTTcpSocket *client = clientsByKey.value(from);
    if (client != nullptr && client->getSocket() != nullptr)
        client->onReceiveReady();
}

// The report came from one station, and only that one wants the answer.
void KTTcpServer::sendAnswer(const QString &to, const QByteArray &answer)
{
    sendTo(to, answer);
}

void KTTcpServer::hasNewConnection()
{
    // A receiver of sigConnected may stop the server in the middle.
    while (server != nullptr && server->hasPendingConnections())
        adopt(server->nextPendingConnection());
}

void KTTcpServer::adopt(QTcpSocket *accepted)
{
    auto *client = new KTTcpSocket;
    client->setSocket(accepted);
    const int socketId = static_cast<int>(accepted->socketDescriptor());
    // A descriptor is only reused once its connection is closed, so an
    // entry still holding it is stale.
    if (KTTcpSocket *stale = sockets.value(socketId))
        stale->release();
    connect(client, &KTTcpSocket::sigDisconnected, this, &KTTcpServer::clientDisconnected);
    connect(client, &KTTcpSocket::sigRecvData, this, &KTTcpServer::hasData);
    connect(client, &KTTcpSocket::sigDataSent, this, &KTTcpServer::onDataSent);
    // Stored before it is announced, so that whatever a receiver of
    // sigConnected does (send, stop) includes this client.
    sockets.insert(socketId, client);
    clientsByKey.insert(client->getKey(), client);
    setKey(addressText(accepted->peerAddress()), accepted->peerPort());
    emit sigConnected(key);
}

void KTTcpServer::setKey(const QString &IP, int Port)
{
    key = peerKey(IP, Port);
}

void KTTcpServer::clientDisconnected(int socketId, const QString &IP, int Port)
{
    const QString clientKey = peerKey(IP, Port);
    endStream(clientKey);
    key = clientKey;
    emit sigDisconnected(key);
    KTTcpSocket *client = sockets.take(socketId);
    if (client == nullptr)
        return;
    // A station back from the same address and port is another client.
    if (clientsByKey.value(clientKey) == client)
        clientsByKey.remove(clientKey);
    client->deleteLater();
}

void KTTcpServer::hasData(int, const QString &IP, int Port, const QByteArray &data)
{
    bytesReceived(peerKey(IP, Port), data);
}

void KTTcpServer::onDataSent(int, const QString &IP, int Port, const QByteArray &data)
{
    setKey(IP, Port);
    emit sigDataSent(key, data);
}

// Qt stops accepting after such an error: no station can dial in any more.
// The stations already connected stay.
void KTTcpServer::onAcceptError(QAbstractSocket::SocketError)
{
    key = peerKey(addressText(server->serverAddress()), server->serverPort());
    // Qt keeps no text of its own for this error.
    emit sigLinkLost(key, QStringLiteral("无法接受新的连接"));
}
