#include "connection/ktudpclient.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"

namespace {
Q_LOGGING_CATEGORY(lcUdpClient, "parklink.connection.ktudpclient", QtInfoMsg)

constexpr int checkPos = 7;

// Asks the peer to keep sending us what concerns the device `id`.
QByteArray subscribeFrame(const QString &id)
{
    QByteArray frame;
    frame.append(2, char(FrameFormat::headerByte(DEVICE_STATION, DIRECTION_TO_DEVICE))).append(char(0x01));
    frame.append(char(0x00)).append(char(0x00));
    frame.append(char(FunctionCode::SUBSCRIBE)).append(char(0x05)).append(char(0x00));
    frame.append(char(0x01));
    if (id.length() == FrameFormat::idDigits(DEVICE_NODE))
        frame.append(char(0x01));
    else
        frame.append(char(0x02)).append(char(0x00));
    frame.append(Helper::string2ByteArray(id));
    frame[checkPos] = char(Helper::xorCheck(frame));
    return frame;
}
} // namespace

// One stream across the peer's datagrams: a serial-to-network module may
// pack a frame into two of them.
KTUdpClient::KTUdpClient()
    : KTAbstractConnection({DEVICE_NODE}, lcUdpClient())
{
    // Once: every tick sends one keep-alive, however often the interval
    // is set.
    connect(&subscribeTimer, &QTimer::timeout, this, &KTUdpClient::keepUdpAlive);
}

KTUdpClient::~KTUdpClient()
{
    delete socket;
}

QString KTUdpClient::getTargetIp() const
{
    return targetIp;
}

void KTUdpClient::setTargetIp(const QString &ip)
{
    targetIp = ip;
}

int KTUdpClient::getTargetPort() const
{
    return targetPort;
}

void KTUdpClient::setTargetPort(int port)
{
    targetPort = port;
}

void KTUdpClient::setSubscribeId(const QString &id)
{
    subscribeId = id;
}

void KTUdpClient::setSubscription(int ms)
{
    subscribeTimer.start(ms);
}

ConnectionType KTUdpClient::getType()
{
    return CONNECTION_UDP_CLIENT;
}

bool KTUdpClient::start()
{
    qCDebug(lcUdpClient).noquote() << QStringLiteral("KTUdpClient start");
    // A second start must not leave the first socket open and unowned.
    stop();
    // Bound by the first send to a free local port, where replies arrive.
    socket = new QUdpSocket;
    connect(socket, &QUdpSocket::readyRead, this, &KTUdpClient::onReadyRead);
    connect(socket, &QUdpSocket::errorOccurred, this, &KTUdpClient::onSocketError);
    return true;
}

bool KTUdpClient::stop()
{
    releaseLater(socket);
    endStreams();
    return true;
}

void KTUdpClient::sendData(const QByteArray &data)
{
    if (socket == nullptr)
        return;
    socket->writeDatagram(data, QHostAddress(targetIp), static_cast<quint16>(targetPort));
    key = peerKey(targetIp, targetPort);
    emit sigDataSent(key, data);
}

bool KTUdpClient::isFromTarget(const QHostAddress &sender, quint16 senderPort) const
{
    return senderPort == static_cast<quint16>(targetPort)
           && sender.isEqual(QHostAddress(targetIp), QHostAddress::ConvertV4MappedToIPv4);
}

void KTUdpClient::onReadyRead()
{
    // A receiver of our signals may stop us halfway.
    while (socket != nullptr && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray bytes = datagram.data();
        if (bytes.isEmpty() || !isFromTarget(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())))
            continue;
        bytesReceived(peerKey(addressText(datagram.senderAddress()), datagram.senderPort()), bytes);
    }
}

void KTUdpClient::readPending(const QString &)
{
    onReadyRead();
}

void KTUdpClient::onSocketError(QAbstractSocket::SocketError error)
{
    // A block too large, or a moment's shortage, costs that one datagram.
    if (error == QAbstractSocket::DatagramTooLargeError || error == QAbstractSocket::TemporaryError)
        return;
    const QString reason = QStringLiteral("网络出错：%1").arg(socket->errorString());
    stop();
    emit sigLinkLost(peerKey(targetIp, targetPort), reason);
}

void KTUdpClient::keepUdpAlive()
{
    if (!subscribeId.isEmpty())
        sendData(subscribeFrame(subscribeId));
}
