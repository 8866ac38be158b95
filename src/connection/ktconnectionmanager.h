#ifndef PARKLINK_KTCONNECTIONMANAGER_H
#define PARKLINK_KTCONNECTIONMANAGER_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "connection/ktabstractconnection.h"
#include "core/protocol/protocolparser.h"

// "串口" for the serial port, "网络" for the network transports, empty for
// anything else.
QString getTypeName(ConnectionType t);

// Owns the one active transport: opens and closes it, forwards outgoing
// frames to it and re-emits its signals with its ConnectionType in front.
class KTConnectionManager : public QObject
{
    Q_OBJECT
public:
    explicit KTConnectionManager(QObject *parent = nullptr);

    // Only while closed.
    void setConn(KTAbstractConnection *c);
    KTAbstractConnection *getConn() const;

    // The transport's start(); a TCP client's connection follows with
    // sigConnectionCome, or sigLinkLost when it cannot be made.
    bool open();
    // Stops the transport and releases it later; the next open needs a new
    // setConn.
    void close();
    // False again once the transport reports its link lost; close() is
    // still needed to release it.
    bool isOpen() const;

    // Dropped silently while closed.
    void sendData(const QByteArray &data);

    // static_cast<ConnectionType>(-1) for an object that is not a transport.
    static ConnectionType getType(QObject *o);

signals:
    void sigConnectionCome(ConnectionType type, const QString &key);
    void sigConnectionGone(ConnectionType type, const QString &key);
    void sigDataCome(ConnectionType type, const QString &key, const QByteArray &data);
    void sigFrameCome(ConnectionType type, const QString &key, const FrameStruct &frame);
    void sigDataSent(ConnectionType type, const QString &key, const QByteArray &data);
    // The transport's sigLinkLost; the manager is closed by then.
    void sigLinkLost(ConnectionType type, const QString &key, const QString &reason);

private slots:
    void hasConnection(const QString &key);
    void disconnection(const QString &key);
    void hasData(const QString &key, const QByteArray &data);
    void sendData(const QString &key, const QByteArray &data);
    void hasFrame(const QString &key, const FrameStruct &frame);
    void linkLost(const QString &key, const QString &reason);

private:
    // Type of the transport behind sender(); empty for any other sender.
    std::optional<ConnectionType> senderType() const;

    KTAbstractConnection *conn = nullptr;
    bool openState = false;
};

#endif // PARKLINK_KTCONNECTIONMANAGER_H
