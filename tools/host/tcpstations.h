#ifndef PARKLINK_HOST_TCPSTATIONS_H
#define PARKLINK_HOST_TCPSTATIONS_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "connectionchoice.h"
#include "core/protocol/protocolparser.h"

class DeviceManager;
class ZIVAvovada;

// Stations on TCP ports of their own, each over a client connection with
// its own connection manager and task service, so that they work side by
// side. The station behind a port is learnt by scanning on that
// connection. A port that cannot be opened, or where no station answers,
// is told of with the reason; the others go on.
class TcpStations : public QObject
{
    Q_OBJECT
public:
    // `devices` is shared by the services and must outlive this object.
    TcpStations(const QList<ConnectionChoice> &ports, DeviceManager *devices, QObject *parent = nullptr);
    ~TcpStations() override;

    // Opens every port and scans each; settled() follows once every port
    // has a station or a failure.
    void open();
    void close();

    // nullptr when no port reached the station.
    ZIVAvovada *serviceOf(const QString &stationId) const;
    QStringList stations() const;
    // The ports that reached no station, each with its reason.
    QStringList failures() const;

signals:
    void settled();
    void portFailed(const QString &reason);
    void stationLeft(const QString &stationId, ZIVAvovada *service, const QString &reason);
    // Every frame that came in on any of the ports.
    void frameCame(const FrameStruct &frame);

private:
    struct Port;

    void scan(Port *port);
    void portEnded(Port *port, const QString &failure);

    std::vector<std::unique_ptr<Port>> ports;
    int unsettled = 0;
};

#endif // PARKLINK_HOST_TCPSTATIONS_H
