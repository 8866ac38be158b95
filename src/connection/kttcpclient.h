#ifndef PARKLINK_KTTCPCLIENT_H
#define PARKLINK_KTTCPCLIENT_H

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "connection/ktabstractconnection.h"
#include "connection/ktframecutter.h"
#include "core/protocol/protocolparser.h"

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
    // How long start() gives a connection to be made before sigLinkLost;
    // 1500 ms unless set.
    int getConnectTimeout() const;
    void setConnectTimeout(int ms);

    void sendData(const QByteArray &data) override;
    // Begins to connect and returns at once: sigConnected follows once
    // the connection is made, sigLinkLost when it fails or the time limit
    // passes. False only when no connection can even be tried (an address
    // that is no IP address, a refusal known at once). Bytes sent meanwhile
    // go out once connected.
    bool start() override;
    bool stop() override;
    ConnectionType getType() override;

private slots:
    void onReadyRead();
    void onDisconnected();
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onConnectTimeout();

private:
    void emitFrames(const QList<FrameStruct> &frames);
    void updateKey();
    void connectFailed(const QString &reason);
    QByteArray wrap(const QByteArray &data) const;

    QString targetIp;
    int targetPort = 0;
    QTcpSocket *socket = nullptr;
    ClientMode mode = CLIENT_MODE_DIRECT;
    KTFrameCutter cutter;
    // Runs while the connection is being made.
    QTimer connectTimer;
    // Errors while start() runs are its result, not a lost link.
    bool starting = false;
    // Why a live connection ended, told once it is closed.
    QString closeReason;
};

#endif // PARKLINK_KTTCPCLIENT_H
