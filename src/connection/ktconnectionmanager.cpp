#include "connection/ktconnectionmanager.h"

#include <QLoggingCategory>
#include <QThread>

#include "connection/ktserialport.h"
#include "connection/ktstationresponder.h"
#include "connection/kttcpserver.h"

namespace {
Q_LOGGING_CATEGORY(lcConnectionManager, "parklink.connection.ktconnectionmanager", QtInfoMsg)
}

KTConnectionManager::KTConnectionManager(QObject *parent)
    : QObject(parent)
{
    qCDebug(lcConnectionManager).noquote() << QStringLiteral("KTConnectionManager init") << QThread::currentThread();
    qRegisterMetaType<FrameStruct>("FrameStruct");
    qRegisterMetaType<ConnectionType>("ConnectionType");
}

bool KTConnectionManager::open()
{
    Q_ASSERT(conn != nullptr);
    // Once: an open transport is not started again, and a transport opened
    // again after a failed start or a lost link keeps one set of connections.
    if (openState)
        return true;
    const auto once = Qt::UniqueConnection;
    connect(conn, &KTAbstractConnection::sigConnected, this, &KTConnectionManager::hasConnection, once);
    connect(conn, &KTAbstractConnection::sigDisconnected, this, &KTConnectionManager::disconnection, once);
    connect(conn, &KTAbstractConnection::sigGetFrame, this, &KTConnectionManager::hasFrame, once);
    connect(conn, &KTAbstractConnection::sigGetData, this, &KTConnectionManager::hasData, once);
    connect(conn, &KTAbstractConnection::sigDataSent, this,
            qOverload<const QString &, const QByteArray &>(&KTConnectionManager::sendData), once);
    connect(conn, &KTAbstractConnection::sigLinkLost, this, &KTConnectionManager::linkLost, once);
    answerStationReports();
    openState = conn->start();
    return openState;
}

// A station on a cable or dialled in to us waits for its reports to be
// answered; over a radio link the station's own server answers them.
void KTConnectionManager::answerStationReports()
{
    const auto *serial = qobject_cast<KTSerialPort *>(conn);
    if (qobject_cast<KTTcpServer *>(conn) != nullptr || (serial != nullptr && serial->getIsWired()))
        conn->setResponder(KTStationResponder());
}

void KTConnectionManager::close()
{
    if (conn == nullptr)
        return;
    conn->stop();
    conn->deleteLater();
    conn = nullptr;
    openState = false;
}

bool KTConnectionManager::isOpen() const
{
    return openState;
}

// Tasks send whether or not a link is up; without one their bytes are
// dropped and their own time-out reports the failure.
void KTConnectionManager::sendData(const QByteArray &data)
{
    if (openState)
        conn->sendData(data);
}

ConnectionType KTConnectionManager::getType(QObject *o)
{
    auto *transport = qobject_cast<KTAbstractConnection *>(o);
    return transport != nullptr ? transport->getType() : static_cast<ConnectionType>(-1);
}

// Only the attached transport is heard: once closed, a transport that is
// still reporting a block (a host's own one, say) is no longer ours.
std::optional<ConnectionType> KTConnectionManager::senderType() const
{
    if (sender() != conn || conn == nullptr)
        return std::nullopt;
    return conn->getType();
}

QString getTypeName(ConnectionType t)
{
    if (t == CONNECTION_SERIAL)
        return QStringLiteral("串口");
    if (t == CONNECTION_TCP_SERVER || t == CONNECTION_TCP_CLIENT || t == CONNECTION_UDP_CLIENT)
        return QStringLiteral("网络");
    return QString();
}

KTAbstractConnection *KTConnectionManager::getConn() const
{
    Q_ASSERT(conn != nullptr);
    return conn;
}

void KTConnectionManager::setConn(KTAbstractConnection *c)
{
    Q_ASSERT(!openState);
    // The one replaced is ours, opened or not, and nobody else's to release.
    if (c != conn)
        close();
    conn = c;
}

void KTConnectionManager::hasConnection(const QString &key)
{
    if (const auto type = senderType())
        emit sigConnectionCome(*type, key);
}

void KTConnectionManager::disconnection(const QString &key)
{
    if (const auto type = senderType())
        emit sigConnectionGone(*type, key);
}

void KTConnectionManager::hasData(const QString &key, const QByteArray &data)
{
    if (const auto type = senderType())
        emit sigDataCome(*type, key, data);
}

void KTConnectionManager::sendData(const QString &key, const QByteArray &data)
{
    if (const auto type = senderType())
        emit sigDataSent(*type, key, data);
}

void KTConnectionManager::hasFrame(const QString &key, const FrameStruct &frame)
{
    if (const auto type = senderType())
        emit sigFrameCome(*type, key, frame);
}

void KTConnectionManager::linkLost(const QString &key, const QString &reason)
{
    const auto type = senderType();
    if (!type)
        return;
    openState = false;
    emit sigLinkLost(*type, key, reason);
}
