#ifndef PARKLINK_HOST_STATIONLINK_H
#define PARKLINK_HOST_STATIONLINK_H

#include "connection/ktabstractconnection.h"

class KTTcpServer;

// The transport a station's commands use: it sends on that station's own
// connection of a host's TCP server and nowhere else (a command sent
// to every station would hand one station's settings to all of them).
// Frames from that connection reach it through receive(), as the server
// cut them.
class StationLink : public KTAbstractConnection
{
    Q_OBJECT
public:
    StationLink(KTTcpServer *server, const QString &clientKey, QObject *parent = nullptr);

    // A frame the station sent: passed on as this transport's own.
    void receive(const FrameStruct &frame);

    void sendData(const QByteArray &data) override;
    bool start() override;
    bool stop() override;
    ConnectionType getType() override;

private:
    KTTcpServer *server;
};

#endif // PARKLINK_HOST_STATIONLINK_H
