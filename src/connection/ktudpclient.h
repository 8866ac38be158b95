#ifndef PARKLINK_KTUDPCLIENT_H
#define PARKLINK_KTUDPCLIENT_H

#include <QByteArray>
#include <QString>
#include <QTimer>

#include "connection/ktabstractconnection.h"
#include "connection/ktframecutter.h"
#include "core/protocol/protocolparser.h"

class QHostAddress;
class QUdpSocket;

// Datagrams with one configured peer. Only the peer's own datagrams are
// reported and cut into node frames; anything else on the port is dropped,
// so no other host can inject frames into a running task.
class KTUdpClient : public KTAbstractConnection
{
    Q_OBJECT
public:
    KTUdpClient();
    ~KTUdpClient() override;

    QString getTargetIp() const;
    void setTargetIp(const QString &ip);
    int getTargetPort() const;
    void setTargetPort(int port);
    // Station or node the subscription keep-alive names; empty: none sent.
    void setSubscribeId(const QString &id);
    // Sends the keep-alive every `ms` milliseconds, independently of start
    // and stop.
    void setSubscription(int ms);

    // One datagram per block, empty blocks included.
    void sendData(const QByteArray &data) override;
    bool start() override;
    bool stop() override;
    ConnectionType getType() override;

private slots:
    void onReadyRead();
    void keepUdpAlive();

private:
    bool isFromTarget(const QHostAddress &sender, quint16 senderPort) const;
    void emitRecovered(const QList<FrameStruct> &frames);

    QString targetIp;
    int targetPort = 0;
    QString subscribeId;
    QUdpSocket *socket = nullptr;
    // One stream across datagrams: a serial-to-network module may pack a
    // frame into two of them.
    KTFrameCutter cutter;
    // The peer whose bytes the cutter holds.
    QString senderKey;
    QTimer subscribeTimer;
};

#endif // PARKLINK_KTUDPCLIENT_H
