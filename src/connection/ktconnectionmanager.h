#ifndef PARKLINK_KTCONNECTIONMANAGER_H
#define PARKLINK_KTCONNECTIONMANAGER_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/core/protocol/protocolparser.h>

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

    bool open();
    // Stops the transport and releases it later; the next open needs a new
    // setConn.
    void close();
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

private slots:
    void hasConnection(const QString &key);
    void disconnection(const QString &key);
    void hasData(const QString &key, const QByteArray &data);
    void sendData(const QString &key, const QByteArray &data);
    void hasFrame(const QString &key, const FrameStruct &frame);

private:
    // Type of the transport behind sender(); empty for any other sender.
    std::optional<ConnectionType> senderType() const;

    KTAbstractConnection *conn = nullptr;
    bool openState = false;
};

#endif // PARKLINK_KTCONNECTIONMANAGER_H
