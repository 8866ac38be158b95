#ifndef PARKLINK_KTCONNECTIONMANAGER_H
#define PARKLINK_KTCONNECTIONMANAGER_H

/// \file
/// The connection manager.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/core/protocol/protocolparser.h>

/// "串口" for the serial port, "网络" for the network transports, empty for anything else.
QString getTypeName(ConnectionType t);

/// Owns the one active transport: opens and closes it, forwards outgoing
/// frames to it and re-emits its signals with its ConnectionType in front.
///
/// The task service owns the manager; a host reaches it through
/// ZIVAvovada::getConnectionManager(), attaches a transport with setConn()
/// and calls open(). The signals come in the transport's order: for each
/// block received sigDataCome, then sigFrameCome for each frame, each
/// followed at once by the sigDataSent of an automatic answer, if any.
class KTConnectionManager : public QObject
{
    Q_OBJECT
public:
    /// Constructs a manager without a transport and registers FrameStruct and ConnectionType with Qt.
    explicit KTConnectionManager(QObject *parent = nullptr);

    /// Attaches a transport; the manager takes ownership. Only while closed
    /// (a programming error otherwise). A transport attached before, never
    /// opened or with its link lost, is stopped and released later.
    void setConn(KTAbstractConnection *c);
    /// The attached transport; calling it without one is a programming error.
    KTAbstractConnection *getConn() const;

    /// Wires the transport's signals to the manager and starts it; true when
    /// the transport started. A TCP client's connection follows with
    /// sigConnectionCome, or sigLinkLost when it cannot be made. On a TCP
    /// server and a wired serial port it has station reports answered
    /// (KTStationResponder). While open, a further call only returns true.
    /// Needs a transport (a programming error otherwise).
    bool open();
    /// Stops the transport and releases it later; the next open needs a new
    /// setConn. From then on nothing of the transport is re-emitted, not
    /// even the rest of a block whose frame a receiver closed us on. Does
    /// nothing without a transport.
    void close();
    /// True from a successful open() until close() or until the transport
    /// reports its link lost (close() is still needed to release it then).
    bool isOpen() const;

    /// Passes the bytes to the open transport; dropped silently while closed.
    void sendData(const QByteArray &data);

    /// The type of a transport; static_cast<ConnectionType>(-1) for an object that is not a transport.
    static ConnectionType getType(QObject *o);

signals:
    /// A peer has connected; re-emits KTAbstractConnection::sigConnected.
    void sigConnectionCome(ConnectionType type, const QString &key);
    /// A peer has gone; re-emits KTAbstractConnection::sigDisconnected.
    void sigConnectionGone(ConnectionType type, const QString &key);
    /// Raw bytes received; re-emits KTAbstractConnection::sigGetData.
    void sigDataCome(ConnectionType type, const QString &key, const QByteArray &data);
    /// A frame received; re-emits KTAbstractConnection::sigGetFrame. The task service listens here.
    void sigFrameCome(ConnectionType type, const QString &key, const FrameStruct &frame);
    /// Bytes written; re-emits KTAbstractConnection::sigDataSent.
    void sigDataSent(ConnectionType type, const QString &key, const QByteArray &data);
    /// The link is gone; re-emits KTAbstractConnection::sigLinkLost. The
    /// manager is closed by then (isOpen() is false).
    void sigLinkLost(ConnectionType type, const QString &key, const QString &reason);

private slots:
    void hasConnection(const QString &key);
    void disconnection(const QString &key);
    void hasData(const QString &key, const QByteArray &data);
    void sendData(const QString &key, const QByteArray &data);
    void hasFrame(const QString &key, const FrameStruct &frame);
    void linkLost(const QString &key, const QString &reason);

private:
    void answerStationReports();
    // Type of the transport behind sender(); empty for any other sender.
    std::optional<ConnectionType> senderType() const;

    KTAbstractConnection *conn = nullptr;
    bool openState = false;
};

#endif // PARKLINK_KTCONNECTIONMANAGER_H
