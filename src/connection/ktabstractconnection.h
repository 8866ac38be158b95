#ifndef PARKLINK_KTABSTRACTCONNECTION_H
#define PARKLINK_KTABSTRACTCONNECTION_H

/// \file
/// The transport interface.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "core/protocol/protocolparser.h"

class QHostAddress;

/// One transport to the devices. Each implementation cuts its own received
/// bytes into frames and reports raw bytes, frames and peers through the
/// signals below; KTConnectionManager re-emits them with the transport type.
///
/// For each block of received bytes a transport emits sigGetData first,
/// then sigGetFrame for each frame cut from it, in stream order. A frame
/// damaged on the way is given up once the line has been quiet for a while
/// (see KTFrameCutter); the complete frames held behind it then come as
/// sigGetFrame on their own. A host may
/// write its own transport by implementing the four pure functions and
/// setting `key` before each signal.
class KTAbstractConnection : public QObject
{
    Q_OBJECT
public:
    /// Constructs a transport with an empty key.
    explicit KTAbstractConnection(QObject *parent = nullptr);
    /// Destroys the transport.
    ~KTAbstractConnection() override;

    /// Writes bytes to the peer or peers and emits sigDataSent; does nothing before a successful start().
    virtual void sendData(const QByteArray &data) = 0;
    /// Opens the underlying Qt device; true on success.
    virtual bool start() = 0;
    /// Closes and releases the underlying Qt device; harmless before start() or twice.
    virtual bool stop() = 0;
    /// The kind of this transport.
    virtual ConnectionType getType() = 0;

    /// A network peer's key, "address:port".
    static QString peerKey(const QString &address, int port);
    /// Address text of a peer; an IPv4 peer met through a dual-stack socket
    /// is written the IPv4 way, as it was configured.
    static QString addressText(const QHostAddress &address);

signals:
    /// A peer has connected: a station dialling into KTTcpServer, or the
    /// TCP client's connection made.
    void sigConnected(const QString &key);
    /// A peer has gone: the TCP client's server closed, or a station left KTTcpServer.
    void sigDisconnected(const QString &key);
    /// One complete frame was cut from the bytes received from `key`.
    void sigGetFrame(const QString &key, const FrameStruct &frame);
    /// Raw bytes were received from `key`; emitted before the frames cut from them.
    void sigGetData(const QString &key, const QByteArray &data);
    /// Bytes were written to `key`, exactly as they went out.
    void sigDataSent(const QString &key, const QByteArray &data);
    /// The link itself is gone: the serial device vanished or failed; the
    /// TCP client's connection could not be made, was not made within its
    /// time limit, was closed by the peer or failed; the UDP socket failed;
    /// the TCP server can accept no more stations (a station that leaves is
    /// only sigDisconnected). Nothing more comes over the link until the
    /// transport is stopped and started again. `reason` is a short text for
    /// a person, in Chinese, with Qt's error text where there is one, such
    /// as "连接失败：Connection refused", "连接超时", "对端关闭了连接" or
    /// "串口已断开：No such device".
    void sigLinkLost(const QString &key, const QString &reason);

protected:
    /// Closes a Qt device of this transport and deletes it once control is
    /// back in the event loop; nothing it emits reaches us any more. Safe to
    /// call again, or before the device exists.
    template <typename Device>
    void releaseLater(Device *&device)
    {
        if (device == nullptr)
            return;
        device->disconnect(this);
        device->close();
        device->deleteLater();
        device = nullptr;
    }

    /// Text address of the peer the last signal concerns: the port name, or
    /// "address:port" for the network transports.
    QString key;
};

#endif // PARKLINK_KTABSTRACTCONNECTION_H
