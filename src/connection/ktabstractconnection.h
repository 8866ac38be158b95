#ifndef PARKLINK_KTABSTRACTCONNECTION_H
#define PARKLINK_KTABSTRACTCONNECTION_H

/// \file
/// The transport interface.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

#include <parklink/core/protocol/protocolparser.h>

class KTFrameCutter;
class QHostAddress;
class QLoggingCategory;

/// One transport to the devices. It reports raw bytes, frames and peers
/// through the signals below; KTConnectionManager re-emits them with the
/// transport type.
///
/// For each block of received bytes a transport emits sigGetData first,
/// then sigGetFrame for each frame cut from it, in stream order, each
/// followed at once by the sigDataSent of its automatic answer, if a
/// responder is set and gives one. A frame damaged on the way is given up
/// once the line has been quiet for a while (see KTFrameCutter); the
/// complete frames held behind it then come as sigGetFrame on their own.
/// Once the transport is stopped, no more frames of a block come, even when
/// a receiver stopped it while that block was being reported.
///
/// The built-in transports hand what they read to bytesReceived(), which
/// does all of this, and end their streams when stopped (endStreams()). A
/// host may write its own transport by implementing the four pure functions
/// and either doing the same or setting `key` before each signal it emits
/// itself.
class KTAbstractConnection : public QObject
{
    Q_OBJECT
public:
    /// What answers a received frame at once: the bytes to send back to the
    /// peer that sent it, or an empty array when the frame wants no answer.
    using Responder = std::function<QByteArray(const FrameStruct &frame)>;

    /// Constructs a transport with an empty key that cuts node, station and
    /// DTU frames from what it receives.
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

    /// Answers every frame received from now on with what `responder`
    /// gives for it, sent back to the peer the frame came from; an empty
    /// function: no answers. KTConnectionManager sets the station answers
    /// where stations expect them (see KTStationResponder).
    void setResponder(const Responder &responder);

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
    /// Constructs a transport that cuts frames of the `kinds` of device from
    /// what it receives, grouping the frames of one block in that order, and
    /// logs the frames it gives up under `category`, which must outlive it.
    KTAbstractConnection(std::initializer_list<DeviceType> kinds, const QLoggingCategory &category,
                         QObject *parent = nullptr);

    /// The receive path: bytes read from the peer `from` (which becomes the
    /// key) are reported, cut into frames and answered as the class comment
    /// says. Each peer's stream is cut on its own; an empty block is no news.
    void bytesReceived(const QString &from, const QByteArray &bytes);
    /// Forgets what the peer `from` sent towards an unfinished frame, and
    /// stops reporting frames of a block of it still being reported: the
    /// peer is gone, and one that comes back starts a new stream.
    void endStream(const QString &from);
    /// endStream() for every peer; a stopped transport reports nothing more.
    void endStreams();
    /// How long a peer's line must stay quiet, in ms, before a frame held
    /// for it is given up (KTFrameCutter::NETWORK_QUIET_GAP_MS unless set).
    void setQuietGap(int ms);
    /// Reads what has reached the link from `from` but not yet
    /// bytesReceived(): a busy event loop may see the quiet gap end before
    /// it sees the bytes that arrived within it. Nothing to read by default.
    virtual void readPending(const QString &from);
    /// Sends an automatic answer to the peer `to`; to the one peer of the
    /// transport, through sendData(), by default.
    virtual void sendAnswer(const QString &to, const QByteArray &answer);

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

private:
    KTFrameCutter *streamOf(const QString &from);
    void deliverFrames(const QString &from, const KTFrameCutter *stream, const QList<FrameStruct> &frames);

    std::vector<DeviceType> frameKinds;
    const QLoggingCategory &category;
    int quietGapMs;
    // One cutter for each peer whose bytes are being cut.
    QHash<QString, KTFrameCutter *> streams;
    Responder responder;
};

#endif // PARKLINK_KTABSTRACTCONNECTION_H
