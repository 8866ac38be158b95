/*
 * Finds protocol frames in a raw byte stream and turns them into text and JSON. find() walks the
 * bytes, and wherever two equal bytes match a header in READINGS, readAt() hands the library's
 * ProtocolParser a copy with the header it reads and keeps the frame it cuts; any other byte
 * counts as stray. checkByteError(), classify() and carried() all reuse find(): on a mended frame,
 * on a frame a transport reported, and on the node frame unwrapped from a station's relay or
 * forward data. render() and toJson() go through analyseShown(), which hides register data that
 * may hold the APN password, and recurse into carried frames.
 */
#include "framereader.h"

#include <QJsonArray>

#include "argcheck.h"
#include "framevalues.h"
#include "core/common/helper.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"

namespace {

using ByteReader::byteAt;
using ByteReader::wordAt;

// Sequence byte, start register and length in front of register bytes.
constexpr int REGISTER_HEADER_BYTES = 5;
// Enough of a hidden frame to tell the device, the code and the length.
constexpr int SHOWN_HEADER_BYTES = 8;

// Short and Long must agree with the frame's longFormat flag; Any takes either layout.
enum class Layout { Short, Long, Any };

// How a frame starting with a header pair may be read: the kind and
// direction its header stands for, which parser cuts it, and in which layout.
struct Reading {
    DeviceType kind;
    FrameDirection direction;
    DeviceType parser;
    Layout layout;
};

// Entries are tried in this order, and the first whose header byte equals the stream's byte and
// which yields a frame wins. Where two entries share a header byte, the earlier one is preferred.
const Reading READINGS[] = {
    {DEVICE_STATION, DIRECTION_FROM_DEVICE, DEVICE_STATION, Layout::Long},
    // The library reads these as a station passing a command on to a node.
    {DEVICE_NODE, DIRECTION_TO_DEVICE, DEVICE_STATION, Layout::Short},
    {DEVICE_NODE, DIRECTION_FROM_DEVICE, DEVICE_NODE, Layout::Short},
    {DEVICE_STATION, DIRECTION_TO_DEVICE, DEVICE_STATION, Layout::Long},
    {DEVICE_DTU, DIRECTION_FROM_DEVICE, DEVICE_DTU, Layout::Any},
    {DEVICE_DTU, DIRECTION_TO_DEVICE, DEVICE_DTU, Layout::Any},
};

// The most one frame can span, so the copy handed to the parser never has to be longer.
constexpr int LONGEST_FRAME = FrameFormat::LONG_HEADER_SIZE + FrameFormat::MAX_DATA_SIZE;

// For example, Long with a long-format frame gives true, and Short with a long-format frame gives
// false.
bool layoutFits(Layout layout, bool longFormat)
{
    return layout == Layout::Any || (layout == Layout::Long) == longFormat;
}

// Swapping both header bytes keeps the check byte valid: the two equal
// bytes cancel out in the XOR.
bool readAt(const QByteArray &bytes, int at, const Reading &reading, ReadFrame *result)
{
    QByteArray candidate = bytes.mid(at, LONGEST_FRAME);
    // The parser is given the header it reads for its own device type in the from-device
    // direction, whatever direction the stream carried.
    candidate[0] = candidate[1] = char(FrameFormat::headerByte(reading.parser, DIRECTION_FROM_DEVICE));
    const QList<FrameStruct> frames = ProtocolParser(reading.parser).Parse(candidate);
    // The parse is rejected if the first frame does not start at the very first byte, since the
    // parser could skip bytes and cut a later frame. It is also rejected if the frame's layout
    // does not fit the reading.
    if (frames.isEmpty() || !candidate.startsWith(frames.first().frame)
        || !layoutFits(reading.layout, frames.first().longFormat)) {
        return false;
    }
    result->frame = frames.first();
    // The kept bytes come from the stream, not the candidate, so the frame shows its real header;
    // only the length comes from the parse.
    result->frame.frame = bytes.mid(at, frames.first().frame.size());
    result->toDevice = reading.direction == DIRECTION_TO_DEVICE;
    result->offset = at;
    return true;
}

} // namespace

// strayBytes is written unconditionally and must not be null. Empty input gives an empty list and
// 0 stray bytes. For example, one junk byte followed by a 20-byte frame gives stray 1 and a frame
// with offset 1, and the scan then moves on to position 21.
QList<ReadFrame> FrameReader::find(const QByteArray &bytes, int *strayBytes) const
{
    QList<ReadFrame> found;
    int stray = 0;
    int at = 0;
    while (at < bytes.size()) {
        ReadFrame read;
        bool matched = false;
        // Only a position whose byte is repeated in the next one can start a frame, since every
        // header is a pair of equal bytes.
        if (byteAt(bytes, at) == byteAt(bytes, at + 1)) {
            for (const Reading &reading : READINGS) {
                if (FrameFormat::headerByte(reading.kind, reading.direction) == byteAt(bytes, at)
                    && readAt(bytes, at, reading, &read)) {
                    matched = true;
                    break;
                }
            }
        }
        if (matched) {
            found << read;
            // A found frame is skipped whole, so no byte inside it is tried as the start of
            // another frame.
            at += read.frame.frame.size();
        } else {
            ++stray;
            ++at;
        }
    }
    *strayBytes = stray;
    return found;
}

unsigned char FrameReader::checkByteError(const QByteArray &bytes) const
{
    const unsigned char error = Helper::xorCheck(bytes);
    // Bytes that already XOR to 0, and empty bytes, report no error.
    if (error == 0 || bytes.isEmpty())
        return 0;
    // Whichever byte is the check byte, changing the last one by the same
    // amount makes the whole XOR 0; a frame then found is that frame.
    QByteArray mended = bytes;
    // For example, bytes that XOR to 0x5A get their last byte XORed with 0x5A, so the mended bytes
    // XOR to 0.
    mended[mended.size() - 1] = char(byteAt(bytes, bytes.size() - 1) ^ error);
    int stray = 0;
    const QList<ReadFrame> frames = find(mended, &stray);
    // The error is reported only when the mended bytes read as exactly one frame with nothing left
    // over; otherwise they were no frame at all.
    return frames.size() == 1 && stray == 0 ? error : 0;
}

// Re-reads a transport's frame to learn its direction. Anything other than exactly one frame with
// no stray bytes keeps the frame as given, marked from the device at offset 0.
ReadFrame FrameReader::classify(const FrameStruct &frame) const
{
    int stray = 0;
    const QList<ReadFrame> found = find(frame.frame, &stray);
    if (found.size() == 1 && stray == 0)
        return found.first();
    return ReadFrame{frame, false, 0};
}

QList<ReadFrame> FrameReader::carried(const ReadFrame &read) const
{
    // Only long-format station frames can carry another frame.
    if (read.frame.type != DEVICE_STATION || !read.frame.longFormat)
        return {};
    QByteArray inner;
    if (read.toDevice && read.frame.code == FunctionCode::STATION_RELAY)
        inner = Relay::unwrapCommand(read.frame.data);
    else if (!read.toDevice && read.frame.code == FunctionCode::STATION_FORWARD)
        inner = Relay::unwrapForward(read.frame.data);
    // For any other code, inner stays empty and find() returns no frames.
    int stray = 0;
    QList<ReadFrame> frames = find(inner, &stray);
    // The station's own frame gives the direction; the inner bytes only
    // borrow a header to be read.
    for (ReadFrame &frame : frames)
        frame.toDevice = read.toDevice;
    return frames;
}

FrameAnalysis FrameReader::analyse(const ReadFrame &read)
{
    // Station and node frames go to their own device objects. A DTU frame, and any type value not
    // listed, reaches the dtu object, and its summary is built here: device name, id padded to 7
    // characters, the code in brackets and the name in angle brackets.
    switch (read.frame.type) {
    case DEVICE_STATION:
        return station.analysisFrame(read.frame);
    case DEVICE_NODE:
        return node.analysisFrame(read.frame);
    case DEVICE_DTU:
        break;
    }
    FrameAnalysis analysis = dtu.analysisFrame(read.frame);
    analysis.summary = QStringLiteral("%1%2[%3]<%4>")
                           .arg(getDeviceName(DEVICE_DTU), read.frame.id.leftJustified(7), analysis.code, analysis.name);
    return analysis;
}

bool FrameReader::mayCarryApnPassword(const FrameStruct &frame)
{
    const bool registers = frame.code == FunctionCode::READ_STATION || frame.code == FunctionCode::WRITE_STATION;
    // The data starts with a sequence byte, then the start register word at 1 and the length word
    // at 3. More than 5 data bytes means at least one register byte follows that header.
    return frame.type == DEVICE_STATION && frame.longFormat && registers
        && frame.data.size() > REGISTER_HEADER_BYTES
        && meetsApnTexts(DEVICE_STATION, wordAt(frame.data, 1), wordAt(frame.data, 3));
}

bool FrameReader::meetsApnTexts(DeviceType kind, int start, int length)
{
    constexpr int APN_TEXTS = 195;
    constexpr int APN_END = 256;
    // This is true when the range [start, start + length) overlaps registers 195 to 255. For
    // example, start 190 with length 6 reaches 195 and gives true; start 190 with length 5 gives
    // false; start 256 always gives false.
    return kind == DEVICE_STATION && start < APN_END && start + length > APN_TEXTS;
}

QString FrameReader::hexText(const QByteArray &bytes, bool hideData)
{
    // Frames of at most 8 bytes are shown whole even when the data is to be hidden.
    if (!hideData || bytes.size() <= SHOWN_HEADER_BYTES)
        return Helper::byteArray2Text(bytes).trimmed();
    return hiddenHexText(bytes.left(SHOWN_HEADER_BYTES), bytes.size());
}

QString FrameReader::hiddenHexText(const QByteArray &shown, int length)
{
    // For example, a 20-byte frame with 8 bytes shown reports 12 more bytes hidden.
    return QStringLiteral("%1 ... (%2 more bytes hidden: they may hold the APN password)")
        .arg(Helper::byteArray2Text(shown).trimmed())
        .arg(length - shown.size());
}

QByteArray FrameReader::keptBytes(const FrameStruct &frame)
{
    // A capture keeps only the first 8 bytes of such a frame, matching what hexText() shows.
    return mayCarryApnPassword(frame) ? frame.frame.left(SHOWN_HEADER_BYTES) : frame.frame;
}

FrameAnalysis FrameReader::analyseShown(const ReadFrame &read)
{
    FrameAnalysis analysis = analyse(read);
    if (mayCarryApnPassword(read.frame)) {
        const QString data = Helper::byteArray2Text(read.frame.data).trimmed();
        // Every occurrence of the data's hex, as byteArray2Text writes it, is replaced in the
        // detail text by the shortened form.
        analysis.detail.replace(data, hexText(read.frame.data, true));
    }
    return analysis;
}

QString FrameReader::render(const ReadFrame &read, bool detail)
{
    const FrameAnalysis analysis = analyseShown(read);
    QString text = (read.toDevice ? QStringLiteral("-> ") : QStringLiteral("<- ")) + analysis.summary;
    if (detail)
        text += QLatin1Char('\n') + analysis.detail + QStringLiteral("\n  ")
            + hexText(read.frame.frame, mayCarryApnPassword(read.frame));
    // Carried frames are rendered recursively; every line of an inner text, its first included, is
    // indented three more spaces.
    for (const ReadFrame &inner : carried(read)) {
        const QString innerText = render(inner, detail);
        text += QStringLiteral("\n   carries ") + QString(innerText).replace(QLatin1Char('\n'), QStringLiteral("\n   "));
    }
    return text;
}

QJsonObject FrameReader::toJson(const ReadFrame &read, const FramePassage &passage)
{
    const FrameAnalysis analysis = analyseShown(read);
    // The passage fields go in first, so a frame field with the same key overwrites them.
    QJsonObject object = passageJson(passage);
    const QJsonObject frameFields{
        {QStringLiteral("direction"), read.toDevice ? QStringLiteral("to device") : QStringLiteral("from device")},
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("kind"), kindName(read.frame.type)},
                                               {QStringLiteral("id"), read.frame.id}}},
        {QStringLiteral("code"), analysis.code},
        {QStringLiteral("name"), analysis.name},
        {QStringLiteral("seq"), analysis.seq},
        {QStringLiteral("resendSeq"), analysis.resendSeq},
        {QStringLiteral("position"), analysis.position},
        {QStringLiteral("summary"), analysis.summary},
        {QStringLiteral("detail"), analysis.detail},
        {QStringLiteral("hex"), hexText(read.frame.frame, mayCarryApnPassword(read.frame))},
    };
    for (auto field = frameFields.begin(); field != frameFields.end(); ++field)
        object.insert(field.key(), field.value());
    // Reports come from devices; a command towards one carries no report.
    // An empty object all the same, so that a reader of "values" never
    // meets anything but an object.
    object.insert(QStringLiteral("values"), read.toDevice ? QJsonObject() : FrameValues::of(read.frame));
    // Inner frames get the same passage, and so the same time and connection, as the frame that
    // carries them.
    QJsonArray inner;
    for (const ReadFrame &frame : carried(read))
        inner.append(toJson(frame, passage));
    // The "carries" key is left out entirely when nothing is carried.
    if (!inner.isEmpty())
        object.insert(QStringLiteral("carries"), inner);
    return object;
}

QJsonObject FrameReader::passageJson(const FramePassage &passage)
{
    QJsonObject object{{QStringLiteral("time"), timeText(passage.time)}};
    // "connection" appears only when the passage names a connection type.
    if (passage.connection) {
        object.insert(QStringLiteral("connection"),
                      QJsonObject{{QStringLiteral("type"), connectionName(*passage.connection)},
                                  {QStringLiteral("key"), passage.key}});
    }
    return object;
}

QString FrameReader::timeText(const QDateTime &time)
{
    // The time is converted to UTC before formatting, so it ends in "Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString FrameReader::connectionName(ConnectionType type)
{
    switch (type) {
    case CONNECTION_SERIAL:
        return QStringLiteral("serial");
    case CONNECTION_TCP_SERVER:
        return QStringLiteral("tcpServer");
    case CONNECTION_TCP_CLIENT:
        return QStringLiteral("tcpClient");
    case CONNECTION_UDP_CLIENT:
        return QStringLiteral("udp");
    }
    // A value outside the listed cases gives an empty string.
    return QString();
}
