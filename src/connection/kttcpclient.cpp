#include "connection/kttcpclient.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>

#include "core/common/helper.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"

namespace {
Q_LOGGING_CATEGORY(lcTcpClient, "parklink.connection.kttcpclient", QtInfoMsg)

constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 1500;
constexpr int checkPos = 8;

using ByteReader::byteAt;

// The server hears the client as a station.
char serverHeader()
{
    return char(FrameFormat::headerByte(DEVICE_STATION, DIRECTION_FROM_DEVICE));
}

// The check byte makes the XOR of the whole frame zero.
QByteArray sealed(QByteArray frame)
{
    frame[checkPos] = 0;
    frame[checkPos] = char(Helper::xorCheck(frame));
    return frame;
}

bool isHostFrameHeader(const QByteArray &data)
{
    const unsigned char first = byteAt(data, 0);
    return first == byteAt(data, 1)
        && (first == FrameFormat::headerByte(DEVICE_NODE, DIRECTION_TO_DEVICE)
            || first == FrameFormat::headerByte(DEVICE_STATION, DIRECTION_TO_DEVICE));
}

// Tells the application server which station the following frame is for.
QByteArray subscribeFrame(const QByteArray &data)
{
    QByteArray frame;
    frame.append(2, serverHeader()).append(char(0x00));
    frame.append(char(byteAt(data, 3))).append(char(byteAt(data, 4)));
    frame.append(char(FunctionCode::SUBSCRIBE)).append(char(0x00)).append(char(0x01));
    frame.append(char(0x00)).append(char(FunctionCode::SUBSCRIBE));
    return sealed(frame);
}

// The host frame without its two header bytes, carried as the data of a
// long-layout frame whose one check byte covers everything.
QByteArray forwardFrame(const QByteArray &data)
{
    QByteArray inner = data;
    inner[checkPos] = 0;
    inner.remove(0, 2);
    QByteArray frame;
    frame.append(2, serverHeader()).append(inner.left(3));
    frame.append(char(FunctionCode::SERVER_FORWARD)).append(char(0x00)).append(char(inner.size() & 0xFF));
    frame.append(char(0x00)).append(inner);
    return sealed(frame);
}
} // namespace

KTTcpClient::KTTcpClient()
    : KTAbstractConnection({DEVICE_STATION}, lcTcpClient())
{
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(DEFAULT_CONNECT_TIMEOUT_MS);
    connect(&connectTimer, &QTimer::timeout, this, &KTTcpClient::onConnectTimeout);
}

KTTcpClient::~KTTcpClient()
{
    // Quietly: closing a live connection is no news from an object that is
    // going away.
    if (socket != nullptr)
        socket->disconnect(this);
    delete socket;
}

QString KTTcpClient::getTargetIp() const
{
    return targetIp;
}

void KTTcpClient::setTargetIp(const QString &ip)
{
    targetIp = ip;
    updateKey();
}

int KTTcpClient::getTargetPort() const
{
    return targetPort;
}

void KTTcpClient::setTargetPort(int port)
{
    targetPort = port;
    updateKey();
}

ClientMode KTTcpClient::getMode() const
{
    return mode;
}

void KTTcpClient::setMode(const ClientMode &clientMode)
{
    mode = clientMode;
}

int KTTcpClient::getConnectTimeout() const
{
    return connectTimer.interval();
}

void KTTcpClient::setConnectTimeout(int ms)
{
    connectTimer.setInterval(ms);
}

ConnectionType KTTcpClient::getType()
{
    return CONNECTION_TCP_CLIENT;
}

void KTTcpClient::updateKey()
{
    key = peerKey(targetIp, targetPort);
}

bool KTTcpClient::start()
{
    qCDebug(lcTcpClient).noquote() << QStringLiteral("KTTcpClient run") << key;
    // A second start must not leave the first connection open and unowned.
    stop();
    // An address only: a name lookup would block the caller's thread.
    const QHostAddress address(targetIp);
    if (address.isNull())
        return false;
    socket = new QTcpSocket;
    // Queued, so that sigConnected never comes before start() has returned.
    connect(socket, &QTcpSocket::connected, this, &KTTcpClient::onConnected, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::readyRead, this, &KTTcpClient::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &KTTcpClient::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &KTTcpClient::onSocketError);
    closeReason.clear();
    starting = true;
    socket->connectToHost(address, static_cast<quint16>(targetPort), QIODevice::ReadWrite);
    starting = false;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        stop();
        return false;
    }
    connectTimer.start();
    return true;
}

bool KTTcpClient::stop()
{
    connectTimer.stop();
    releaseLater(socket);
    endStreams();
    return true;
}

void KTTcpClient::sendData(const QByteArray &data)
{
    if (socket == nullptr)
        return;
    const QByteArray out = wrap(data);
    socket->write(out);
    emit sigDataSent(key, out);
}

QByteArray KTTcpClient::wrap(const QByteArray &data) const
{
    const unsigned char code = byteAt(data, FrameFormat::CODE_OFFSET);
    const bool qualifies = mode == CLIENT_MODE_SERVER && data.size() > 8 && isHostFrameHeader(data)
                           && code != FunctionCode::SUBSCRIBE;
    if (!qualifies)
        return data;
    // A forward frame built by the host already is not wrapped twice.
    return subscribeFrame(data) + (code == FunctionCode::SERVER_FORWARD ? data : forwardFrame(data));
}

void KTTcpClient::onReadyRead()
{
    bytesReceived(key, socket->readAll());
}

void KTTcpClient::readPending(const QString &)
{
    if (socket != nullptr)
        onReadyRead();
}

void KTTcpClient::onConnected()
{
    // Queued: the socket may have failed or been replaced meanwhile.
    if (socket == nullptr || sender() != socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    connectTimer.stop();
    emit sigConnected(key);
}

void KTTcpClient::onSocketError(QAbstractSocket::SocketError error)
{
    if (starting)
        return;
    if (connectTimer.isActive()) {
        connectFailed(QStringLiteral("连接失败：%1").arg(socket->errorString()));
        return;
    }
    // A live connection closes after its error; onDisconnected tells.
    closeReason = error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("对端关闭了连接")
                                                                  : QStringLiteral("连接出错：%1").arg(socket->errorString());
}

void KTTcpClient::onConnectTimeout()
{
    connectFailed(QStringLiteral("连接超时"));
}

void KTTcpClient::connectFailed(const QString &reason)
{
    stop();
    emit sigLinkLost(key, reason);
}

void KTTcpClient::onDisconnected()
{
    emit sigDisconnected(key);
    // A receiver that stopped us on the news has no use for more of it.
    if (socket != nullptr)
        emit sigLinkLost(key, closeReason.isEmpty() ? QStringLiteral("对端关闭了连接") : closeReason);
}
