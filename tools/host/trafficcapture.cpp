/*
 * Splits the bytes that pass a manager or one transport into capture packets and emits each
 * through captured. Received bytes go through one CaptureStream per connection, kept in peers,
 * which holds back what does not yet complete a frame. Sent bytes are cut at once. gone and flush
 * hand on what a stream still holds, and packet asks the shared reader to trim each piece and name
 * the nodes it carries.
 */
#include "trafficcapture.h"

#include "connection/ktabstractconnection.h"
#include "connection/ktconnectionmanager.h"

namespace {

QString peerId(ConnectionType type, const QString &key)
{
    return QString::number(int(type)) + QLatin1Char(' ') + key;
}

} // namespace

TrafficCapture::TrafficCapture(KTConnectionManager *manager, QObject *parent) : QObject(parent)
{
    connect(manager, &KTConnectionManager::sigDataCome, this, &TrafficCapture::received);
    connect(manager, &KTConnectionManager::sigDataSent, this, &TrafficCapture::sent);
    connect(manager, &KTConnectionManager::sigConnectionGone, this, &TrafficCapture::gone);
}

TrafficCapture::TrafficCapture(KTAbstractConnection *connection, QObject *parent) : QObject(parent)
{
    // The transport's signals carry no type, so it is read once here and the lambdas pass it on
    // the way the manager's signals do.
    const ConnectionType type = connection->getType();
    connect(connection, &KTAbstractConnection::sigGetData, this,
            [this, type](const QString &key, const QByteArray &bytes) { received(type, key, bytes); });
    connect(connection, &KTAbstractConnection::sigDataSent, this,
            [this, type](const QString &key, const QByteArray &bytes) { sent(type, key, bytes); });
    connect(connection, &KTAbstractConnection::sigDisconnected, this,
            [this, type](const QString &key) { gone(type, key); });
}

void TrafficCapture::flush()
{
    // Peers stay in the hash; each one's held bytes go out as a single received packet, and an
    // empty rest emits nothing.
    for (auto peer = peers.begin(); peer != peers.end(); ++peer)
        deliver({peer->stream.flush()}, CapturedFrame::Received, peer->type, peer->key);
}

void TrafficCapture::received(ConnectionType type, const QString &key, const QByteArray &bytes)
{
    const QString id = peerId(type, key);
    auto peer = peers.find(id);
    if (peer == peers.end())
        peer = peers.insert(id, Peer{type, key, CaptureStream(reader)});
    deliver(peer->stream.cut(bytes), CapturedFrame::Received, type, key);
}

// A host sends whole frames: nothing is held back.
void TrafficCapture::sent(ConnectionType type, const QString &key, const QByteArray &bytes)
{
    // A fresh stream on each call: flush adds whatever cut left over to the same list, so no bytes
    // carry over to the next send.
    CaptureStream stream(reader);
    deliver(stream.cut(bytes) << stream.flush(), CapturedFrame::Sent, type, key);
}

void TrafficCapture::gone(ConnectionType type, const QString &key)
{
    const auto peer = peers.find(peerId(type, key));
    if (peer == peers.end())
        return;
    // The rest is taken before erase destroys the stream that holds it.
    const QByteArray rest = peer->stream.flush();
    peers.erase(peer);
    deliver({rest}, CapturedFrame::Received, type, key);
}

void TrafficCapture::deliver(const QList<QByteArray> &packets, CapturedFrame::Flow flow, ConnectionType type,
                             const QString &key)
{
    for (const QByteArray &bytes : packets) {
        if (!bytes.isEmpty())
            emit captured(packet(bytes, flow, type, key));
    }
}

CapturedFrame TrafficCapture::packet(const QByteArray &bytes, CapturedFrame::Flow flow, ConnectionType type,
                                     const QString &key)
{
    // The size is fixed here from the bytes as they passed, so it stays the full length even if
    // keptBytes shortens bytes below.
    CapturedFrame frame{bytes, int(bytes.size()), flow, FramePassage{QDateTime::currentDateTimeUtc(), type, key}, {}};
    int stray = 0;
    const QList<ReadFrame> found = reader.find(bytes, &stray);
    // Only a piece that is exactly one frame with no stray bytes is trimmed or commented; noise
    // and damaged frames go out as they came.
    if (found.size() != 1 || stray != 0)
        return frame;
    frame.bytes = FrameReader::keptBytes(found.first().frame);
    QStringList nodes;
    for (const ReadFrame &inner : reader.carried(found.first()))
        nodes << QStringLiteral("node %1").arg(inner.frame.id);
    if (!nodes.isEmpty())
        frame.comment = QStringLiteral("%1 through station %2").arg(nodes.join(QStringLiteral(", ")), found.first().frame.id);
    return frame;
}
