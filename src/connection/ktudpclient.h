#ifndef PARKLINK_KTUDPCLIENT_H
#define PARKLINK_KTUDPCLIENT_H

/// \file
/// The UDP transport.

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/core/protocol/protocolparser.h>

class QHostAddress;

/// Datagrams with one configured peer. Only the peer's own datagrams are
/// reported and cut into node frames; anything else on the port is dropped,
/// so no other host can inject frames into a running task.
///
/// Signals: sigGetData for each datagram from the peer, then sigGetFrame for
/// each node frame in it; sigDataSent for each datagram sent; sigLinkLost
/// when the socket fails. The key is "address:port" of the peer. Nothing is
/// answered automatically.
class KTUdpClient : public KTAbstractConnection
{
    Q_OBJECT
public:
    /// Constructs a client without a socket, target port 0.
    KTUdpClient();
    /// Closes the socket.
    ~KTUdpClient() override;

    /// Address text of the peer.
    QString getTargetIp() const;
    /// Sets the peer address.
    void setTargetIp(const QString &ip);
    /// UDP port of the peer.
    int getTargetPort() const;
    /// Sets the peer port (0 to 65535).
    void setTargetPort(int port);
    /// Station or node the subscription keep-alive names; empty: none sent.
    void setSubscribeId(const QString &id);
    /// Sends the keep-alive every `ms` milliseconds, independently of start
    /// and stop.
    void setSubscription(int ms);

    /// One datagram per block, empty blocks included.
    void sendData(const QByteArray &data) override;
    /// Creates the socket; the first datagram sent binds it to a free local port.
    bool start() override;
    /// Closes the socket.
    bool stop() override;
    /// Always CONNECTION_UDP_CLIENT.
    ConnectionType getType() override;

protected:
    void readPending(const QString &from) override;

private slots:
    void onReadyRead();
    void keepUdpAlive();
    void onSocketError(QAbstractSocket::SocketError error);

private:
    bool isFromTarget(const QHostAddress &sender, quint16 senderPort) const;

    QString targetIp;
    int targetPort = 0;
    QString subscribeId;
    QUdpSocket *socket = nullptr;
    QTimer subscribeTimer;
};

#endif // PARKLINK_KTUDPCLIENT_H
