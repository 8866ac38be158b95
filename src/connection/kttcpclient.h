#ifndef PARKLINK_KTTCPCLIENT_H
#define PARKLINK_KTTCPCLIENT_H

#include <QByteArray>
#include <QString>

#include "connection/ktabstractconnection.h"
#include "connection/ktframecutter.h"
#include "core/protocol/protocolparser.h"

class QTcpSocket;

// How KTTcpClient writes host frames.
enum ClientMode {
    // The peer is the application server: station and node frames are sent
    // behind a subscribe frame and inside a forward frame.
    CLIENT_MODE_SERVER = 0,
    // The peer is the device: frames are written unchanged.
    CLIENT_MODE_DIRECT = 1
};

// One outgoing TCP connection, to a device or to the application server
// that stands between us and the stations. Received bytes are station
// frames only; nodes are reached through a station.
class KTTcpClient : public KTAbstractConnection
{
    Q_OBJECT
public:
    KTTcpClient();
    ~KTTcpClient() override;

    QString getTargetIp() const;
    void setTargetIp(const QString &ip);
    int getTargetPort() const;
    void setTargetPort(int port);
    ClientMode getMode() const;
    void setMode(const ClientMode &clientMode);

    void sendData(const QByteArray &data) override;
    // Blocks for at most 1500 ms while it connects.
    bool start() override;
    bool stop() override;
    ConnectionType getType() override;

private slots:
    void onReadyRead();
    void onDisconnected();

private:
    void emitFrames(const QList<FrameStruct> &frames);
    void updateKey();
    QByteArray wrap(const QByteArray &data) const;

    QString targetIp;
    int targetPort = 0;
    QTcpSocket *socket = nullptr;
    ClientMode mode = CLIENT_MODE_DIRECT;
    KTFrameCutter cutter;
};

#endif // PARKLINK_KTTCPCLIENT_H
