#ifndef PARKLINK_TESTS_FAKETRANSPORT_H
#define PARKLINK_TESTS_FAKETRANSPORT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "connection/ktabstractconnection.h"
#include "core/protocol/protocolparser.h"

// A transport that stays in memory. Everything written to it is recorded in
// `sent`; a test plays the devices by handing it the bytes they would send,
// which go through the transports' own receive path, cut into station, node
// and DTU frames.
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
    // sigGetFrame per frame found in them (station, node, then DTU frames).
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
};

#endif // PARKLINK_TESTS_FAKETRANSPORT_H
