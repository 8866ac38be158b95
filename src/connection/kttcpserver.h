#ifndef PARKLINK_KTTCPSERVER_H
#define PARKLINK_KTTCPSERVER_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "connection/ktabstractconnection.h"
#include "connection/ktframecutter.h"
#include "core/protocol/protocolparser.h"

class QTcpServer;
class QTcpSocket;

// One station connected to KTTcpServer: cuts the station's bytes into
// frames, answers its reports at once, and reports with the client's
// descriptor, address and port.
class KTTcpSocket : public QObject
{
    Q_OBJECT
public:
    KTTcpSocket();
    ~KTTcpSocket() override;

    // Adopts an accepted connection; the socket stays owned by its server.
    void setSocket(QTcpSocket *s);
    QTcpSocket *getSocket();
    // The client's "address:port", as the server's signals carry it.
    QString getKey() const;
    void sendData(const QByteArray &data);
    // Closes the connection and lets go of the socket without reporting
    // anything more; the socket is released later.
    void release();

signals:
    void sigRecvFrame(int socketId, const QString &address, int port, const FrameStruct &frame);
    void sigRecvData(int socketId, const QString &address, int port, const QByteArray &data);
    void sigDisconnected(int socketId, const QString &address, int port);
    void sigDataSent(int socketId, const QString &address, int port, const QByteArray &data);

private slots:
    void onReceiveReady();
    void onDisconnected();

private:
    void handleFrames(const QList<FrameStruct> &frames);

    QTcpSocket *socket = nullptr;
    int socketId = -1;
    // Kept from the moment of adoption: a closed socket forgets its peer.
    QString peerAddress;
    int peerPort = 0;
    // Each station's stream is cut on its own: one station's damaged frame
    // never holds up another's.
    KTFrameCutter cutter;
};

// Lets stations connect to us: listens, accepts any number of clients,
// answers their reports, and sends every outgoing frame to all of them.
class KTTcpServer : public KTAbstractConnection
{
    Q_OBJECT
public:
    KTTcpServer();
    ~KTTcpServer() override;

    QString getAddress() const;
    // Empty: every interface.
    void setAddress(const QString &listenAddress);
    int getPort() const;
    void setPort(int listenPort);

    void sendData(const QByteArray &data) override;
    // Sends to the one client whose key (as in the signals) is `clientKey`,
    // for a host that talks to each station on its own connection. False
    // when no such client is connected.
    bool sendTo(const QString &clientKey, const QByteArray &data);
    bool start() override;
    // Also drops every connected client, reporting each one gone.
    bool stop() override;
    ConnectionType getType() override;

private slots:
    void hasNewConnection();
    void clientDisconnected(int socketId, const QString &IP, int Port);
    void hasFrame(int socketId, const QString &IP, int Port, const FrameStruct &frame);
    void hasData(int socketId, const QString &IP, int Port, const QByteArray &data);
    void onDataSent(int socketId, const QString &IP, int Port, const QByteArray &data);

private:
    void setKey(const QString &IP, int Port);
    void adopt(QTcpSocket *accepted);

    QTcpServer *server = nullptr;
    QHash<int, KTTcpSocket *> sockets;
    QString address;
    int port = 0;
};

#endif // PARKLINK_KTTCPSERVER_H
