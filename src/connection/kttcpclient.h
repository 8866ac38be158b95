#ifndef PARKLINK_KTTCPCLIENT_H
#define PARKLINK_KTTCPCLIENT_H

/// \file
/// The TCP client transport.

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/core/protocol/protocolparser.h>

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
/// Signals: sigConnected once the connection is made; sigGetData for each
/// block read, then sigGetFrame for each frame; sigDataSent for each write,
/// with the bytes as they went out; when the peer closes, sigDisconnected
/// followed by sigLinkLost; sigLinkLost alone when the connection cannot be
/// made in time or fails. The key is "targetIp:targetPort". There is no
/// reconnection: after sigLinkLost the host closes and opens again.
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
    /// How long start() gives a connection to be made before sigLinkLost,
    /// in milliseconds; 1500 unless set.
    int getConnectTimeout() const;
    /// Sets the time limit of the connection; takes effect at the next start.
    void setConnectTimeout(int ms);

    /// Writes the bytes, wrapped in server mode, and emits sigDataSent with what went out.
    void sendData(const QByteArray &data) override;
    /// Begins to connect and returns at once: sigConnected follows once the
    /// connection is made, sigLinkLost when it fails or the time limit
    /// passes. False only when no connection can even be tried (an address
    /// that is no IP address, a refusal known at once). Bytes sent meanwhile
    /// go out once connected.
    bool start() override;
    /// Closes the connection.
    bool stop() override;
    /// Always CONNECTION_TCP_CLIENT.
    ConnectionType getType() override;

protected:
    void readPending(const QString &from) override;

private slots:
    void onReadyRead();
    void onDisconnected();
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onConnectTimeout();

private:
    void updateKey();
    void connectFailed(const QString &reason);
    QByteArray wrap(const QByteArray &data) const;

    QString targetIp;
    int targetPort = 0;
    QTcpSocket *socket = nullptr;
    ClientMode mode = CLIENT_MODE_DIRECT;
    // Runs while the connection is being made.
    QTimer connectTimer;
    // Errors while start() runs are its result, not a lost link.
    bool starting = false;
    // Why a live connection ended, told once it is closed.
    QString closeReason;
};

#endif // PARKLINK_KTTCPCLIENT_H
