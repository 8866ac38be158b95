#ifndef PARKLINK_TESTS_CONNRECORDER_H
#define PARKLINK_TESTS_CONNRECORDER_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/protocol/protocolparser.h"

class KTAbstractConnection;
class KTConnectionManager;

// Writes down, in order, every signal of a transport or of the connection
// manager as one line of text, so that a test can compare the whole
// sequence at once:
//   "connected <key>", "disconnected <key>", "data <key> <HEX>",
//   "frame <key> <type>/<id>/<code>", "sent <key> <HEX>",
//   "lost <key> <reason>";
// the manager's lines start with its connection type and a blank.
class ConnRecorder : public QObject
{
public:
    explicit ConnRecorder(KTAbstractConnection *conn);
    explicit ConnRecorder(KTConnectionManager *manager);

    static QString dataLine(const QString &key, const QByteArray &data);
    static QString frameLine(const QString &key, const FrameStruct &frame);
    static QString frameLine(const QString &key, DeviceType type, const QString &id, unsigned char code);
    static QString sentLine(const QString &key, const QByteArray &data);
    static QString lostLine(const QString &key, const QString &reason);

    QStringList events;
};

// Ends the objects handed to deleteLater, as the event loop would.
void connFlushDeletes();

// A TCP port on 127.0.0.1 that nothing listens on right now.
quint16 connFreeTcpPort();

// The frame with its length byte hit by noise, so that it claims `length`
// data bytes: more than follow, and its parser waits for them.
QByteArray connDamagedLength(QByteArray frame, unsigned char length);
// How long a test waits for the frames held up behind a damaged one: the
// transport's quiet gap and a margin for a busy machine.
int connRecoveryWaitMs(int quietGapMs);

#endif // PARKLINK_TESTS_CONNRECORDER_H
