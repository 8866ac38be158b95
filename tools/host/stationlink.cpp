/*
 * Turns one client connection of a TCP server into a transport of its own: sendData() writes to
 * that client's key only, and frames its owner passes to receive() come out as this transport's
 * sigGetFrame().
 */
#include "stationlink.h"

#include "connection/kttcpserver.h"

StationLink::StationLink(KTTcpServer *server, const QString &clientKey, QObject *parent)
    : KTAbstractConnection(parent), server(server)
{
    key = clientKey;
}

void StationLink::receive(const FrameStruct &frame)
{
    emit sigGetFrame(key, frame);
}

void StationLink::sendData(const QByteArray &data)
{
    server->sendTo(key, data);
}

bool StationLink::start()
{
    return true;
}

bool StationLink::stop()
{
    return true;
}

ConnectionType StationLink::getType()
{
    return CONNECTION_TCP_SERVER;
}
