/*
 * Finds a loopback port by letting the system pick one for a short-lived listener.
 */
#include "freeport.h"

#include <QHostAddress>
#include <QTcpServer>

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}
