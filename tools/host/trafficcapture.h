#ifndef PARKLINK_HOST_TRAFFICCAPTURE_H
#define PARKLINK_HOST_TRAFFICCAPTURE_H

#include <QHash>
#include <QObject>

#include "capturedframe.h"
#include "capturestream.h"

class KTAbstractConnection;
class KTConnectionManager;

// Turns what passes the connection manager into the packets of a capture:
// every frame received or sent, and the damaged frames and noise between
// received frames, each with its time, direction and connection. A frame
// that may hold the APN password keeps its header only (its length stays
// known), as the monitor and the traffic views show it; a station frame
// that relays a node frame names both in its comment.
class TrafficCapture : public QObject
{
    Q_OBJECT
public:
    // Hears every connection of the manager.
    explicit TrafficCapture(KTConnectionManager *manager, QObject *parent = nullptr);
    // Hears one transport, such as a host's own TCP server.
    explicit TrafficCapture(KTAbstractConnection *connection, QObject *parent = nullptr);

    // Hands on what the streams still hold, as bytes that complete no
    // frame: the capture ends.
    void flush();

signals:
    void captured(const CapturedFrame &frame);

private:
    void received(ConnectionType type, const QString &key, const QByteArray &bytes);
    void sent(ConnectionType type, const QString &key, const QByteArray &bytes);
    void gone(ConnectionType type, const QString &key);
    void deliver(const QList<QByteArray> &packets, CapturedFrame::Flow flow, ConnectionType type,
                 const QString &key);
    CapturedFrame packet(const QByteArray &bytes, CapturedFrame::Flow flow, ConnectionType type,
                         const QString &key);

    struct Peer {
        ConnectionType type;
        QString key;
        CaptureStream stream;
    };
    QHash<QString, Peer> peers;
    FrameReader reader;
};

#endif // PARKLINK_HOST_TRAFFICCAPTURE_H
