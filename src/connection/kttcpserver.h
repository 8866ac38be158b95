#ifndef PARKLINK_KTTCPSERVER_H
#define PARKLINK_KTTCPSERVER_H

/// \file
/// The TCP server transport and its per-station sockets.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/core/protocol/protocolparser.h>

class QTcpSocket;

/// One station connected to KTTcpServer: reads and writes the station's
/// bytes and reports with the client's descriptor, address and port. The
/// server cuts each station's bytes into frames and answers its reports.
class KTTcpSocket : public QObject
{
    Q_OBJECT
public:
    /// Constructs a socket wrapper without a connection.
    KTTcpSocket();
    /// Destroys the wrapper; the socket belongs to the server.
    ~KTTcpSocket() override;

    /// Adopts an accepted connection; the socket stays owned by its server.
    void setSocket(QTcpSocket *s);
    /// The adopted connection, or nullptr.
    QTcpSocket *getSocket();
    /// The client's "address:port", as the server's signals carry it.
    QString getKey() const;
    /// Writes the bytes to the station and emits sigDataSent; an empty block does nothing.
    void sendData(const QByteArray &data);
    /// Closes the connection and lets go of the socket without reporting
    /// anything more; the socket is released later.
    void release();

signals:
    /// Kept for hosts that connect to it; since KTTcpServer cuts the
    /// stations' frames itself (they come as its sigGetFrame), it is not
    /// emitted any more.
    void sigRecvFrame(int socketId, const QString &address, int port, const FrameStruct &frame);
    /// Raw bytes from the station, before the frames cut from them.
    void sigRecvData(int socketId, const QString &address, int port, const QByteArray &data);
    /// The station has closed the connection.
    void sigDisconnected(int socketId, const QString &address, int port);
    /// Bytes were written to the station.
    void sigDataSent(int socketId, const QString &address, int port, const QByteArray &data);

private slots:
    void onReceiveReady();
    void onDisconnected();

private:
    // The server reads what is pending before it gives up a held frame.
    friend class KTTcpServer;

    QTcpSocket *socket = nullptr;
    int socketId = -1;
    // Kept from the moment of adoption: a closed socket forgets its peer.
    QString peerAddress;
    int peerPort = 0;
};

/// Lets stations connect to us: listens, accepts any number of clients,
/// cuts each one's bytes into station frames on its own (one station's
/// damaged frame never holds up another's), and sends every outgoing frame
/// to all of them. KTConnectionManager has the stations' reports answered
/// (a host that runs the server by itself sets a KTStationResponder).
///
/// Signals, each with the station's "address:port" as key: sigConnected
/// when a station connects; for each block it sends sigGetData, then
/// sigGetFrame for each frame followed at once by the sigDataSent of the
/// automatic answer, sent to that station only (registration, heartbeat,
/// time request, forwarded data); sigDataSent for each write to each
/// station; sigDisconnected when
/// it leaves or when the server stops; sigLinkLost, with the server's own
/// listening address and port as key, when it can accept no more stations.
class KTTcpServer : public KTAbstractConnection
{
    Q_OBJECT
public:
    /// Constructs a server that does not listen yet, on port 0 of every interface.
    KTTcpServer();
    /// Closes the server and every client connection, without reporting them.
    ~KTTcpServer() override;

    /// Address text to listen on.
    QString getAddress() const;
    /// Sets the address to listen on; empty: every interface.
    void setAddress(const QString &listenAddress);
    /// TCP port to listen on.
    int getPort() const;
    /// Sets the port to listen on (0 to 65535; 0 picks a free one).
    void setPort(int listenPort);

    /// Writes the bytes to every connected station.
    void sendData(const QByteArray &data) override;
    /// Sends to the one client whose key (as in the signals) is `clientKey`,
    /// for a host that talks to each station on its own connection. False
    /// when no such client is connected.
    bool sendTo(const QString &clientKey, const QByteArray &data);
    /// Closes the connection of the client whose key is `clientKey`, which
    /// is reported gone as if it had left itself. False when no such client
    /// is connected.
    bool drop(const QString &clientKey);
    /// Starts listening; false when the port or address cannot be used.
    bool start() override;
    /// Also drops every connected client, reporting each one gone.
    bool stop() override;
    /// Always CONNECTION_TCP_SERVER.
    ConnectionType getType() override;

protected:
    void readPending(const QString &from) override;
    void sendAnswer(const QString &to, const QByteArray &answer) override;

private slots:
    void hasNewConnection();
    void clientDisconnected(int socketId, const QString &IP, int Port);
    void hasData(int socketId, const QString &IP, int Port, const QByteArray &data);
    void onDataSent(int socketId, const QString &IP, int Port, const QByteArray &data);
    void onAcceptError(QAbstractSocket::SocketError error);

private:
    void setKey(const QString &IP, int Port);
    void adopt(QTcpSocket *accepted);

    QTcpServer *server = nullptr;
    QHash<int, KTTcpSocket *> sockets;
    // The same clients by key: every report's answer goes to its sender.
    QHash<QString, KTTcpSocket *> clientsByKey;
    QString address;
    int port = 0;
};

#endif // PARKLINK_KTTCPSERVER_H
