/*
 * Cuts frames from each peer's received bytes, reports them, and sends automatic answers. streams
 * keeps one KTFrameCutter per peer key, made on first use by streamOf. bytesReceived emits the raw
 * block, then cuts it, and deliverFrames emits each frame and sends the responder's answer.
 * endStream takes a peer's cutter out of streams. Because every later step checks that streams
 * still maps the peer to the cutter in hand, a receiver that ends the stream mid-block stops
 * further delivery.
 */
#include "connection/ktabstractconnection.h"

#include <QHostAddress>
#include <QLoggingCategory>

#include "connection/ktframecutter.h"

namespace {
Q_LOGGING_CATEGORY(lcAbstractConnection, "parklink.connection.ktabstractconnection", QtInfoMsg)
}

// Frames are grouped node, station, DTU, and logged under this file's category.
KTAbstractConnection::KTAbstractConnection(QObject *parent)
    : KTAbstractConnection({DEVICE_NODE, DEVICE_STATION, DEVICE_DTU}, lcAbstractConnection(), parent)
{
}

KTAbstractConnection::KTAbstractConnection(std::initializer_list<DeviceType> kinds, const QLoggingCategory &category,
                                           QObject *parent)
    : QObject(parent), frameKinds(kinds), category(category), quietGapMs(KTFrameCutter::NETWORK_QUIET_GAP_MS)
{
}

KTAbstractConnection::~KTAbstractConnection() = default;

void KTAbstractConnection::setResponder(const Responder &responder)
{
    this->responder = responder;
}

QString KTAbstractConnection::peerKey(const QString &address, int port)
{
    return QStringLiteral("%1:%2").arg(address).arg(port);
}

QString KTAbstractConnection::addressText(const QHostAddress &address)
{
    bool isIPv4 = false;
    // This also succeeds for IPv4-mapped IPv6 addresses, which then print in dotted IPv4 form.
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

void KTAbstractConnection::bytesReceived(const QString &from, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    KTFrameCutter *stream = streamOf(from);
    // Set before the emit so receivers reading key see this peer.
    key = from;
    emit sigGetData(key, bytes);
    // A receiver of sigGetData may have stopped us already.
    if (streams.value(from) == stream)
        deliverFrames(from, stream, stream->cut(bytes));
}

KTFrameCutter *KTAbstractConnection::streamOf(const QString &from)
{
    if (KTFrameCutter *stream = streams.value(from))
        return stream;
    // The cutter is owned through its parent. Its recovered frames and pending reads go back
    // through the same identity check, so they are dropped once the stream has been ended.
    auto *stream = new KTFrameCutter(frameKinds, category, quietGapMs);
    stream->setParent(this);
    connect(stream, &KTFrameCutter::sigRecovered, this,
            [this, from, stream](const QList<FrameStruct> &frames) { deliverFrames(from, stream, frames); });
    stream->setPendingReader([this, from] { readPending(from); });
    streams.insert(from, stream);
    return stream;
}

void KTAbstractConnection::deliverFrames(const QString &from, const KTFrameCutter *stream,
                                         const QList<FrameStruct> &frames)
{
    for (const FrameStruct &frame : frames) {
        // Ended by a receiver of our signals (a stop, the peer dropped):
        // the rest of the block is no longer anyone's.
        if (streams.value(from) != stream)
            return;
        // Set again for each frame, since receivers of earlier signals may have changed key.
        key = from;
        emit sigGetFrame(key, frame);
        // Checked again after the emit, because a receiver may have ended the stream.
        if (!responder || streams.value(from) != stream)
            continue;
        const QByteArray answer = responder(frame);
        if (!answer.isEmpty())
            sendAnswer(from, answer);
    }
}

void KTAbstractConnection::endStream(const QString &from)
{
    // Taking it out of the hash is what makes the identity checks in deliverFrames fail from now
    // on.
    KTFrameCutter *stream = streams.take(from);
    if (stream == nullptr)
        return;
    stream->clear();
    // Cuts off the sigRecovered lambdas, so a held frame recovered later is not reported.
    stream->disconnect(this);
    // It may be the one whose signal is being handled right now.
    stream->deleteLater();
}

void KTAbstractConnection::endStreams()
{
    // A copy of the keys, because endStream removes entries while this loop runs.
    const QStringList peers = streams.keys();
    for (const QString &peer : peers)
        endStream(peer);
}

void KTAbstractConnection::setQuietGap(int ms)
{
    quietGapMs = ms;
    // Cutters made later take quietGapMs in streamOf.
    for (KTFrameCutter *stream : qAsConst(streams))
        stream->setQuietGap(ms);
}

void KTAbstractConnection::readPending(const QString &)
{
}

void KTAbstractConnection::sendAnswer(const QString &, const QByteArray &answer)
{
    // The peer is ignored, because the default transport has only one.
    sendData(answer);
}
