#ifndef PARKLINK_TESTS_FAKETRANSPORT_H
#define PARKLINK_TESTS_FAKETRANSPORT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "connection/ktabstractconnection.h"
#include "core/protocol/protocolparser.h"

// A transport that stays in memory. Everything written to it is recorded in
// `sent`; a test plays the devices by handing it the bytes they would send,
// which are cut into frames by the station, node and DTU parsers exactly as
// a serial link does.
class FakeTransport : public KTAbstractConnection
{
    Q_OBJECT
public:
    explicit FakeTransport(ConnectionType type = CONNECTION_SERIAL);

    void sendData(const QByteArray &data) override;
    bool start() override;
    bool stop() override;
    ConnectionType getType() override;

    // As if the bytes arrived from the peer: sigGetData, then one
    // sigGetFrame per frame found in them.
    void receive(const QByteArray &bytes);

    // Bytes a device of `type` sends: like ProtocolParser::buildFrame, but
    // with the header of the device-to-host direction.
    static QByteArray deviceFrame(DeviceType type, const QString &id, unsigned char code,
                                  const QByteArray &data);
    // A node's frame as a station passes it on (code 0x60): five bytes of
    // station prefix, then the node frame without its two header bytes.
    static QByteArray forwardedFrame(const QString &stationId, const QByteArray &nodeFrame);
    // The frames a host would decode from the bytes.
    static QList<FrameStruct> parse(const QByteArray &bytes);

    QList<QByteArray> sent;
    bool started = false;

private:
    ConnectionType type;
    ProtocolParser stationParser{DEVICE_STATION};
    ProtocolParser nodeParser{DEVICE_NODE};
    ProtocolParser dtuParser{DEVICE_DTU};
};

#endif // PARKLINK_TESTS_FAKETRANSPORT_H
