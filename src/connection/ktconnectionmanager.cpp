#include "connection/ktconnectionmanager.h"

#include <QLoggingCategory>
#include <QThread>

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
    // Made on every call; they go away with the transport object after close.
    connect(conn, &KTAbstractConnection::sigConnected, this, &KTConnectionManager::hasConnection);
    connect(conn, &KTAbstractConnection::sigDisconnected, this, &KTConnectionManager::disconnection);
    connect(conn, &KTAbstractConnection::sigGetFrame, this, &KTConnectionManager::hasFrame);
    connect(conn, &KTAbstractConnection::sigGetData, this, &KTConnectionManager::hasData);
    connect(conn, &KTAbstractConnection::sigDataSent, this,
            qOverload<const QString &, const QByteArray &>(&KTConnectionManager::sendData));
    connect(conn, &KTAbstractConnection::sigLinkLost, this, &KTConnectionManager::linkLost);
    openState = conn->start();
    return openState;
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

std::optional<ConnectionType> KTConnectionManager::senderType() const
{
    if (auto *transport = qobject_cast<KTAbstractConnection *>(sender()))
        return transport->getType();
    return std::nullopt;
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
    // Only the attached transport's link is ours.
    if (sender() == conn)
        openState = false;
    emit sigLinkLost(*type, key, reason);
}
