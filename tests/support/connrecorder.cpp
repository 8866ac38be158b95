/*
 * Records what one connection, or a connection manager, signals as one text line per event, in
 * arrival order, so tests can compare whole sequences. Both constructors format through the same
 * line helpers; lines from a manager carry its connection type as a number in front. Free helpers
 * run pending deferred deletions, obtain an unused local TCP port, overwrite a frame's length
 * byte, and compute a recovery wait.
 */
#include "connrecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QTcpServer>

#include "connection/ktabstractconnection.h"
#include "connection/ktconnectionmanager.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/frameformat.h"

namespace {
QString hex(const QByteArray &data)
{
    // Space-separated uppercase hex: bytes 0xab 0x01 give "AB 01".
    return QString::fromLatin1(data.toHex(' ').toUpper());
}
} // namespace

// Lines from a single connection carry no type prefix.
ConnRecorder::ConnRecorder(KTAbstractConnection *conn)
{
    connect(conn, &KTAbstractConnection::sigConnected, this,
            [this](const QString &key) { events << QStringLiteral("connected ") + key; });
    connect(conn, &KTAbstractConnection::sigDisconnected, this,
            [this](const QString &key) { events << QStringLiteral("disconnected ") + key; });
    connect(conn, &KTAbstractConnection::sigGetData, this,
            [this](const QString &key, const QByteArray &data) { events << dataLine(key, data); });
    connect(conn, &KTAbstractConnection::sigGetFrame, this,
            [this](const QString &key, const FrameStruct &frame) { events << frameLine(key, frame); });
    connect(conn, &KTAbstractConnection::sigDataSent, this,
            [this](const QString &key, const QByteArray &data) { events << sentLine(key, data); });
    connect(conn, &KTAbstractConnection::sigLinkLost, this,
            [this](const QString &key, const QString &reason) { events << lostLine(key, reason); });
}

ConnRecorder::ConnRecorder(KTConnectionManager *manager)
{
    // Prefixes a line with the numeric connection type and a space, e.g. "<type> connected <key>".
    const auto typed = [](ConnectionType type, const QString &line) {
        return QString::number(type) + QLatin1Char(' ') + line;
    };
    connect(manager, &KTConnectionManager::sigConnectionCome, this,
            [this, typed](ConnectionType type, const QString &key) {
                events << typed(type, QStringLiteral("connected ") + key);
            });
    connect(manager, &KTConnectionManager::sigConnectionGone, this,
            [this, typed](ConnectionType type, const QString &key) {
                events << typed(type, QStringLiteral("disconnected ") + key);
            });
    connect(manager, &KTConnectionManager::sigDataCome, this,
            [this, typed](ConnectionType type, const QString &key, const QByteArray &data) {
                events << typed(type, dataLine(key, data));
            });
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this, typed](ConnectionType type, const QString &key, const FrameStruct &frame) {
                events << typed(type, frameLine(key, frame));
            });
    connect(manager, &KTConnectionManager::sigDataSent, this,
            [this, typed](ConnectionType type, const QString &key, const QByteArray &data) {
                events << typed(type, sentLine(key, data));
            });
    connect(manager, &KTConnectionManager::sigLinkLost, this,
            [this, typed](ConnectionType type, const QString &key, const QString &reason) {
                events << typed(type, lostLine(key, reason));
            });
}

QString ConnRecorder::dataLine(const QString &key, const QByteArray &data)
{
    return QStringLiteral("data %1 %2").arg(key, hex(data));
}

QString ConnRecorder::frameLine(const QString &key, const FrameStruct &frame)
{
    // Only key, device type, id and code appear, so frames differing just in payload record the
    // same line.
    return frameLine(key, frame.type, frame.id, frame.code);
}

QString ConnRecorder::frameLine(const QString &key, DeviceType type, const QString &id, unsigned char code)
{
    // Two uppercase hex digits, zero-padded: code 0x52 gives "52", code 0x5 gives "05".
    const QString codeText = QStringLiteral("%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("frame %1 %2/%3/%4").arg(key, QString::number(int(type)), id, codeText);
}

QString ConnRecorder::sentLine(const QString &key, const QByteArray &data)
{
    return QStringLiteral("sent %1 %2").arg(key, hex(data));
}

QString ConnRecorder::lostLine(const QString &key, const QString &reason)
{
    return QStringLiteral("lost %1 %2").arg(key, reason);
}

void connFlushDeletes()
{
    // Runs every pending deleteLater() now, for all objects, without returning to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

quint16 connFreeTcpPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick an unused port; the probe stops listening when it goes out of
    // scope on return.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray connDamagedLength(QByteArray frame, unsigned char length)
{
    // The length byte's position depends on the function code read at CODE_OFFSET. Only that byte
    // is overwritten; nothing else, checksum included, is recomputed.
    frame[FrameFormat::lengthOffset(ByteReader::byteAt(frame, FrameFormat::CODE_OFFSET))] = char(length);
    return frame;
}

int connRecoveryWaitMs(int quietGapMs)
{
    // The quiet gap plus a fixed 1500 ms margin: a 200 ms gap gives 1700 ms.
    return quietGapMs + 1500;
}
