#ifndef PARKLINK_KTTCPCLIENT_H
#define PARKLINK_KTTCPCLIENT_H

/// \file
/// The TCP client transport.

#include <QByteArray>
#include <QString>

#include "connection/ktabstractconnection.h"
#include "connection/ktframecutter.h"
#include "core/protocol/protocolparser.h"

class QTcpSocket;

/// How KTTcpClient writes host frames.
enum ClientMode {
    /// The peer is the application server: station and node frames are sent
    /// behind a subscribe frame (code 0xFF) and inside a forward frame (0xFD).
    CLIENT_MODE_SERVER = 0,
    /// The peer is the device: frames are written unchanged.
    CLIENT_MODE_DIRECT = 1
};

/// One outgoing TCP connection, to a device or to the application server
/// that stands between us and the stations. Received bytes are station
/// frames only; nodes are reached through a station.
///
/// Signals: sigGetData for each block read, then sigGetFrame for each
/// frame; sigDataSent for each write, with the bytes as they went out;
/// sigDisconnected when the peer closes. The key is "targetIp:targetPort".
/// There is no reconnection: after sigDisconnected the host closes and
/// opens again.
class KTTcpClient : public KTAbstractConnection
{
    Q_OBJECT
public:
    /// Constructs an unconnected client in direct mode, target port 0.
    KTTcpClient();
    /// Closes the connection without reporting it.
    ~KTTcpClient() override;

    /// IPv4 or IPv6 address text of the peer.
    QString getTargetIp() const;
    /// Sets the peer address; takes effect at the next start.
    void setTargetIp(const QString &ip);
    /// TCP port of the peer.
    int getTargetPort() const;
    /// Sets the peer port (0 to 65535); takes effect at the next start.
    void setTargetPort(int port);
    /// How host frames are written.
    ClientMode getMode() const;
    /// Sets how host frames are written.
    void setMode(const ClientMode &clientMode);

    /// Writes the bytes, wrapped in server mode, and emits sigDataSent with what went out.
    void sendData(const QByteArray &data) override;
    /// Blocks for at most 1500 ms while it connects; false when no connection was made.
    bool start() override;
    /// Closes the connection.
    bool stop() override;
    /// Always CONNECTION_TCP_CLIENT.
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
