#include "connection/ktabstractconnection.h"

#include <QHostAddress>

KTAbstractConnection::KTAbstractConnection(QObject *parent)
    : QObject(parent)
{
}

KTAbstractConnection::~KTAbstractConnection() = default;

QString KTAbstractConnection::peerKey(const QString &address, int port)
{
    return QStringLiteral("%1:%2").arg(address).arg(port);
}

QString KTAbstractConnection::addressText(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}
