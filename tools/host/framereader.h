#ifndef PARKLINK_HOST_FRAMEREADER_H
#define PARKLINK_HOST_FRAMEREADER_H

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/device/device.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"

// A frame and the way it travels, as its header bytes tell: AA AA from a
// station (long layout) or towards a node (short layout), AB AB from a node
// (short) or towards a station (long), AC AC from a DTU, AD AD towards one.
struct ReadFrame {
    FrameStruct frame;
    bool toDevice = false;
    int offset = 0;     // position in the bytes it was found in
};

// Where and when a frame passed the host: the rest of its JSON object.
struct FramePassage {
    QDateTime time = QDateTime::currentDateTimeUtc();
    std::optional<ConnectionType> connection;   // none: not told
    QString key;                                 // the peer on that connection
};

// Turns frames into the library's texts. It keeps its own device objects, so
// what a frame says (a node's voltage, a station's version) never changes
// the devices that tasks work on.
class FrameReader
{
public:
    // Every frame in the bytes, in stream order and in both directions;
    // `strayBytes` counts the bytes that belong to no frame.
    QList<ReadFrame> find(const QByteArray &bytes, int *strayBytes) const;
    // The bytes are one frame but for its check byte: they XOR to this
    // value instead of 0. 0 when they are a frame, or no frame at all.
    unsigned char checkByteError(const QByteArray &bytes) const;
    // A frame as a transport reported it.
    ReadFrame classify(const FrameStruct &frame) const;

    // The node frame a station frame carries: a command the station is to
    // pass on (0x68), or a node's frame the station passes back (0x60).
    QList<ReadFrame> carried(const ReadFrame &read) const;

    FrameAnalysis analyse(const ReadFrame &read);
    // "-> " or "<- " and the one-line summary, with `detail` the library's
    // full text and the hex too; a carried frame follows, indented.
    QString render(const ReadFrame &read, bool detail);
    // One frame as JSON, what `parklink monitor --json` prints and the
    // gateway publishes: "time" (ISO 8601, UTC, milliseconds), "direction"
    // ("to device", "from device"), "connection" ({"type", "key"}, when
    // known), "device" ({"kind", "id"}), "code" (hex), "name", "seq",
    // "resendSeq", "position", "summary", "detail", "hex", "values" (the
    // typed values of the frames the library decodes, an empty object for
    // the others) and "carries" (the node frames a station frame carries,
    // each an object like this one).
    QJsonObject toJson(const ReadFrame &read, const FramePassage &passage = FramePassage());

    // The "time" and, when known, the "connection" of a frame's object.
    static QJsonObject passageJson(const FramePassage &passage);
    // "2026-12-13T03:41:07.123Z".
    static QString timeText(const QDateTime &time);
    // A station's APN texts, the password among them, lie in registers 196
    // to 255, and register 195 holds the password's length: true when a
    // range of a device of `kind` meets them.
    static bool meetsApnTexts(DeviceType kind, int start, int length);
    // The bytes of a frame as hex; with `hideData` only enough to tell the
    // device, the code and the length, since the rest (the check byte
    // included, which sums the data up) may give an APN password away.
    static QString hexText(const QByteArray &bytes, bool hideData);
    // The hex of a frame of `length` bytes of which only `shown` are kept.
    static QString hiddenHexText(const QByteArray &shown, int length);
    // The bytes of a frame that a capture may keep: all of them, or for a
    // frame that may hold the APN password only what hexText() shows.
    static QByteArray keptBytes(const FrameStruct &frame);
    // "serial", "tcpServer", "tcpClient", "udp".
    static QString connectionName(ConnectionType type);
    // A register read's reply or a register write whose range meets the
    // APN texts: its data may hold the password.
    static bool mayCarryApnPassword(const FrameStruct &frame);

private:
    // As analyse(), with the data of such a frame hidden from the detail.
    FrameAnalysis analyseShown(const ReadFrame &read);

    Station station;
    Node node;
    Dtu dtu;
};

#endif // PARKLINK_HOST_FRAMEREADER_H
