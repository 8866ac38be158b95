/*
 * Loads a capture file into CapturedFrame records, choosing the format from its first bytes: a
 * pcapng section header, a classic pcap magic that is refused with a message, or else JSON lines.
 * For pcapng, PcapngBlocks walks the blocks in each section's byte order. interfaceFrom records,
 * for each interface, whether its link type is parklink's, along with its connection, key and time
 * unit. packetFrom turns an enhanced packet of such an interface into a frame. Every other packet
 * is only counted in `others`.
 */
#include "capturereader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

#include "pcapngformat.h"
#include "pcapngwriter.h"

namespace {

namespace F = PcapngFormat;

// What an interface description block says about the packets on it.
struct Interface {
    bool parklink = false;
    std::optional<ConnectionType> connection;
    QString key;
    // Timestamp units per second.
    double unitsPerSecond = 1e6;
};

// Compares with FrameReader::connectionName; a name that matches none gives no connection rather
// than a failure.
std::optional<ConnectionType> connectionNamed(const QString &name)
{
    for (ConnectionType type : {CONNECTION_SERIAL, CONNECTION_TCP_SERVER, CONNECTION_TCP_CLIENT, CONNECTION_UDP_CLIENT}) {
        if (FrameReader::connectionName(type) == name)
            return type;
    }
    return std::nullopt;
}

// Walks the blocks of one pcapng file; the byte order may change with each
// section.
class PcapngBlocks
{
public:
    explicit PcapngBlocks(const QByteArray &bytes) : bytes(bytes) {}

    // The next block's type and body; false at the end or at a block that
    // does not fit, with the reason in `problem`.
    bool next(quint32 *type, QByteArray *body, QString *problem)
    {
        // Reaching the end exactly at a block boundary is the normal end and leaves `problem`
        // untouched; only a partial block sets it.
        if (at >= bytes.size())
            return false;
        if (bytes.size() - at < F::BLOCK_OVERHEAD) {
            *problem = cutOff();
            return false;
        }
        // The type is tested before this section's order is known, which works because pcapng
        // gives the section header type the same bytes either way; the magic then sets the order
        // for every block up to the next section.
        if (u32(bytes, at) == F::SECTION_HEADER) {
            const quint32 magic = qFromLittleEndian<quint32>(bytes.constData() + at + 8);
            if (magic != F::BYTE_ORDER_MAGIC && magic != qbswap(F::BYTE_ORDER_MAGIC)) {
                *problem = QStringLiteral("a section header at byte %1 without its byte-order magic").arg(at);
                return false;
            }
            littleEndian = magic == F::BYTE_ORDER_MAGIC;
        }
        const quint32 length = u32(bytes, at + 4);
        // A length under the overhead or not a multiple of four cannot be a block; a length of 0
        // would otherwise never advance the walk.
        if (length < quint32(F::BLOCK_OVERHEAD) || length % 4 != 0) {
            *problem = QStringLiteral("a block of impossible length %1 at byte %2").arg(length).arg(at);
            return false;
        }
        if (length > quint32(bytes.size() - at)) {
            *problem = cutOff();
            return false;
        }
        *type = u32(bytes, at);
        *body = bytes.mid(at + 8, int(length) - F::BLOCK_OVERHEAD);
        // Only a complete block moves the position, so a failed call reports the offset of the
        // block that broke.
        at += int(length);
        return true;
    }

    quint16 u16(const QByteArray &data, int offset) const
    {
        const quint16 value = qFromLittleEndian<quint16>(data.constData() + offset);
        return littleEndian ? value : qbswap(value);
    }

    quint32 u32(const QByteArray &data, int offset) const
    {
        const quint32 value = qFromLittleEndian<quint32>(data.constData() + offset);
        return littleEndian ? value : qbswap(value);
    }

    // The options behind `from` in a block body: code and value.
    QList<QPair<quint16, QByteArray>> options(const QByteArray &body, int from) const
    {
        QList<QPair<quint16, QByteArray>> found;
        int offset = from;
        // Each option is a two-byte code and a two-byte length, then the value padded to four
        // bytes: a 5-byte value moves the offset on by 4 + 8 = 12. The walk ends at the end option
        // or at a value running past the body, keeping what came before.
        while (body.size() - offset >= 4) {
            const quint16 code = u16(body, offset);
            const int length = u16(body, offset + 2);
            if (code == F::OPT_END || body.size() - offset - 4 < length)
                break;
            found.append({code, body.mid(offset + 4, length)});
            offset += 4 + (length + 3) / 4 * 4;
        }
        return found;
    }

private:
    QString cutOff() const
    {
        return QStringLiteral("the capture is cut off inside a block at byte %1").arg(at);
    }

    // Only a reference is kept, so the byte array must outlive the walker.
    const QByteArray &bytes;
    int at = 0;
    bool littleEndian = true;
};

Interface interfaceFrom(const PcapngBlocks &blocks, const QByteArray &body)
{
    // A body shorter than the 8 fixed bytes leaves the defaults, so the interface counts as not
    // parklink and its packets are skipped.
    Interface interface;
    if (body.size() < 8)
        return interface;
    interface.parklink = blocks.u16(body, 0) == PcapngWriter::LINK_TYPE;
    for (const auto &option : blocks.options(body, 8)) {
        if (option.first == F::IF_NAME) {
            interface.key = QString::fromUtf8(option.second);
        } else if (option.first == F::IF_DESCRIPTION) {
            interface.connection = connectionNamed(QString::fromUtf8(option.second));
        } else if (option.first == F::IF_TSRESOL && !option.second.isEmpty()) {
            // The top bit picks base two and the rest is the exponent: 6 gives 10^6 units per
            // second, and 0x8A gives 2^10 = 1024.
            const int resolution = quint8(option.second.at(0));
            interface.unitsPerSecond = resolution & 0x80 ? std::ldexp(1.0, resolution & 0x7F)
                                                         : std::pow(10.0, resolution);
        }
    }
    return interface;
}

CapturedFrame::Flow flowOf(quint32 flags)
{
    switch (flags & F::FLAGS_DIRECTION_MASK) {
    case F::FLAGS_INBOUND:
        return CapturedFrame::Received;
    case F::FLAGS_OUTBOUND:
        return CapturedFrame::Sent;
    default:
        return CapturedFrame::Unknown;
    }
}

// False for a packet block too short for what it announces.
bool packetFrom(const PcapngBlocks &blocks, const QByteArray &body, const Interface &interface,
                CapturedFrame *frame)
{
    if (body.size() < F::ENHANCED_PACKET_FIXED)
        return false;
    // The captured length must fit in what follows the fixed part, or the block is rejected and
    // counted as skipped.
    const quint32 captured = blocks.u32(body, 12);
    if (captured > quint32(body.size() - F::ENHANCED_PACKET_FIXED))
        return false;
    const quint64 units = quint64(blocks.u32(body, 4)) << 32 | blocks.u32(body, 8);
    // Whole units per millisecond (microseconds, nanoseconds) are divided
    // as integers: today's times in microseconds have more digits than a
    // double holds, and the product would round them a millisecond early.
    const auto unitsPerMilli = quint64(interface.unitsPerSecond) / 1000;
    // With 1e6 units per second, unitsPerMilli is 1000 and the division is exact; with 1024,
    // unitsPerMilli is 1 and 1 × 1000 is not 1024, so floor(units × 1000 / 1024) is used instead.
    const bool whole = unitsPerMilli > 0 && double(unitsPerMilli * 1000) == interface.unitsPerSecond;
    const auto millis = whole ? qint64(units / unitsPerMilli)
                              : qint64(std::floor(double(units) * 1000.0 / interface.unitsPerSecond));
    frame->bytes = body.mid(F::ENHANCED_PACKET_FIXED, int(captured));
    // The wire length is never taken as less than the captured one, so the decoder only treats a
    // frame as cut when its data were really left out.
    frame->length = int(qMax(blocks.u32(body, 16), captured));
    frame->passage = FramePassage{QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC), interface.connection,
                                  interface.key};
    // Options start after the packet data padded to four bytes: 13 captured bytes put them 16
    // bytes past the fixed part.
    const int optionsAt = F::ENHANCED_PACKET_FIXED + (int(captured) + 3) / 4 * 4;
    for (const auto &option : blocks.options(body, optionsAt)) {
        if (option.first == F::EPB_FLAGS && option.second.size() == 4)
            frame->flow = flowOf(blocks.u32(option.second, 0));
        else if (option.first == F::OPT_COMMENT)
            frame->comment = QString::fromUtf8(option.second);
    }
    return true;
}

bool isClassicPcap(const QByteArray &bytes)
{
    static const QList<quint32> magics = {0xA1B2C3D4, 0xA1B23C4D};
    if (bytes.size() < 4)
        return false;
    const quint32 magic = qFromLittleEndian<quint32>(bytes.constData());
    return magics.contains(magic) || magics.contains(qbswap(magic));
}

// "AB AB 00 12 34 53 00 4A ... (74 more bytes hidden: ...)": the bytes
// shown, and how many more the frame had.
bool hexFrom(const QString &text, QByteArray *bytes, int *hidden)
{
    // The hex part may be empty and the hidden count is optional; without the count, captured(2)
    // is empty and toInt gives 0.
    static const QRegularExpression form(
        QStringLiteral("^\\s*((?:[0-9A-Fa-f]{2}\\s*)*)(?:\\.\\.\\. \\((\\d+) more bytes hidden.*\\))?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    *bytes = QByteArray::fromHex(match.captured(1).toLatin1());
    *hidden = match.captured(2).toInt();
    return true;
}

} // namespace

bool CaptureReader::read(const QString &path)
{
    captured.clear();
    others = 0;
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() >= 4 && qFromLittleEndian<quint32>(bytes.constData()) == F::SECTION_HEADER)
        return readPcapng(bytes);
    // Checked before the JSON fallback so that an older pcap file gets its own message instead of
    // a JSON parse error.
    if (isClassicPcap(bytes)) {
        error = QStringLiteral("a pcap file of the older format: save it as pcapng");
        return false;
    }
    return readJsonLines(bytes);
}

const QList<CapturedFrame> &CaptureReader::frames() const
{
    return captured;
}

int CaptureReader::skipped() const
{
    return others;
}

QString CaptureReader::errorString() const
{
    return error;
}

bool CaptureReader::readPcapng(const QByteArray &bytes)
{
    PcapngBlocks blocks(bytes);
    QList<Interface> interfaces;
    quint32 type = 0;
    QByteArray body;
    while (blocks.next(&type, &body, &error)) {
        if (type == F::SECTION_HEADER) {
            // Interface IDs count from each section header, so the list starts over with every
            // section.
            interfaces.clear();
        } else if (type == F::INTERFACE_DESCRIPTION) {
            interfaces.append(interfaceFrom(blocks, body));
        } else if (type == F::ENHANCED_PACKET || type == F::SIMPLE_PACKET) {
            // A simple packet block names no interface; any packet whose interface is unknown or
            // not parklink is counted, not read.
            const quint32 interface = type == F::ENHANCED_PACKET && body.size() >= 4 ? blocks.u32(body, 0) : 0;
            CapturedFrame frame;
            if (type == F::SIMPLE_PACKET || interface >= quint32(interfaces.size())
                || !interfaces.at(int(interface)).parklink) {
                ++others;
            } else if (packetFrom(blocks, body, interfaces.at(int(interface)), &frame)) {
                captured.append(frame);
            } else {
                ++others;
            }
        }
    }
    // A cut-off file still succeeds when it gave frames, with `error` saying where it ended; a
    // broken file with no frames fails.
    return error.isEmpty() || !captured.isEmpty();
}

bool CaptureReader::readJsonLines(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // Blank lines are passed over, but a single line that is not a JSON object rejects the whole
    // file, numbered from 1 in the message.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(lines.at(i));
        if (!document.isObject()) {
            error = QStringLiteral("neither a pcapng capture nor JSON lines of parklink monitor --json "
                                   "(line %1 is no JSON object)")
                        .arg(i + 1);
            return false;
        }
        const QJsonObject object = document.object();
        CapturedFrame frame;
        int hidden = 0;
        if (!hexFrom(object.value(QStringLiteral("hex")).toString(), &frame.bytes, &hidden) || frame.bytes.isEmpty()) {
            ++others;
            continue;
        }
        // The hidden count is added back so that the length matches the wire and the decoder
        // treats the frame as cut.
        frame.length = frame.bytes.size() + hidden;
        frame.passage.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        const QJsonObject connection = object.value(QStringLiteral("connection")).toObject();
        frame.passage.connection = connectionNamed(connection.value(QStringLiteral("type")).toString());
        frame.passage.key = connection.value(QStringLiteral("key")).toString();
        captured.append(frame);
    }
    return true;
}
