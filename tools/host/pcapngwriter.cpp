/*
 * Builds pcapng blocks in little-endian order and appends each one to the open file. open writes
 * the section header. write looks up the interface for the frame's connection kind and key, and
 * writes that interface's description block the first time it is seen, so every description comes
 * before the packets that refer to it. close, which open also calls first, empties the interface
 * map and the byte count, so interface numbers start again at 0 in a new file.
 */
#include "pcapngwriter.h"

#include <QtEndian>

#include "pcapngformat.h"

namespace {

namespace F = PcapngFormat;

// Little-endian throughout, matching the byte-order magic that sectionHeader writes in the same
// order.
void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void padTo32Bits(QByteArray &out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

// The length field holds the unpadded value size. The padding counts from the start of `out`,
// which is a multiple of 4 at every call here, so each option ends on a 32-bit boundary.
void putOption(QByteArray &out, quint16 code, const QByteArray &value)
{
    put16(out, code);
    put16(out, quint16(value.size()));
    out.append(value);
    padTo32Bits(out);
}

// Empty text writes no option at all, not an option of length zero.
void putTextOption(QByteArray &out, quint16 code, const QString &text)
{
    if (!text.isEmpty())
        putOption(out, code, text.toUtf8());
}

void endOptions(QByteArray &out)
{
    put16(out, F::OPT_END);
    put16(out, 0);
}

// The total length counts the 12 bytes of type and both length fields: a 16-byte body gives 28,
// written at both ends of the block.
QByteArray block(quint32 type, const QByteArray &body)
{
    const quint32 length = quint32(F::BLOCK_OVERHEAD + body.size());
    QByteArray out;
    put32(out, type);
    put32(out, length);
    out.append(body);
    put32(out, length);
    return out;
}

QByteArray sectionHeader()
{
    QByteArray body;
    put32(body, F::BYTE_ORDER_MAGIC);
    put16(body, 1);   // version 1.0
    put16(body, 0);
    put32(body, 0xFFFFFFFF);   // section length not given
    put32(body, 0xFFFFFFFF);
    putTextOption(body, F::SHB_USER_APPLICATION, QStringLiteral("parklink"));
    endOptions(body);
    return block(F::SECTION_HEADER, body);
}

QByteArray interfaceDescription(const CapturedFrame &frame)
{
    QByteArray body;
    put16(body, PcapngWriter::LINK_TYPE);
    put16(body, 0);
    put32(body, 0);   // no snapshot length
    putTextOption(body, F::IF_NAME, frame.passage.key);
    if (frame.passage.connection)
        putTextOption(body, F::IF_DESCRIPTION, FrameReader::connectionName(*frame.passage.connection));
    // The value 6 sets a resolution of 10^-6 s, the unit that enhancedPacket writes its timestamps
    // in.
    putOption(body, F::IF_TSRESOL, QByteArray(1, char(6)));   // microseconds
    endOptions(body);
    return block(F::INTERFACE_DESCRIPTION, body);
}

quint32 directionFlags(CapturedFrame::Flow flow)
{
    switch (flow) {
    case CapturedFrame::Received:
        return F::FLAGS_INBOUND;
    case CapturedFrame::Sent:
        return F::FLAGS_OUTBOUND;
    case CapturedFrame::Unknown:
        break;
    }
    // Unknown direction writes flags 0, which gives no direction.
    return 0;
}

QByteArray enhancedPacket(quint32 interface, const CapturedFrame &frame)
{
    // The frame time has millisecond precision, scaled to microseconds (1 ms gives 1000), so the
    // last three digits are always zero. The 64-bit count is then written as its high and low
    // 32-bit halves.
    const quint64 micros = quint64(frame.passage.time.toMSecsSinceEpoch()) * 1000;
    QByteArray body;
    put32(body, interface);
    put32(body, quint32(micros >> 32));
    put32(body, quint32(micros));
    put32(body, quint32(frame.bytes.size()));
    // The original length is the larger of the frame's stated length and the captured bytes, so a
    // shortened capture still reports the full frame length.
    put32(body, quint32(qMax(frame.length, frame.bytes.size())));
    body.append(frame.bytes);
    padTo32Bits(body);
    QByteArray flags;
    put32(flags, directionFlags(frame.flow));
    putOption(body, F::EPB_FLAGS, flags);
    putTextOption(body, F::OPT_COMMENT, frame.comment);
    endOptions(body);
    return block(F::ENHANCED_PACKET, body);
}

// One interface per connection kind and peer.
QString interfaceKey(const CapturedFrame &frame)
{
    // A frame without a connection gets kind -1, so its key still differs from every real kind
    // with the same peer key.
    const int kind = frame.passage.connection ? int(*frame.passage.connection) : -1;
    return QString::number(kind) + QLatin1Char(' ') + frame.passage.key;
}

} // namespace

bool PcapngWriter::open(const QString &path)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    return append(sectionHeader());
}

bool PcapngWriter::write(const CapturedFrame &frame)
{
    quint32 interface = 0;
    // A failed description write stops the packet too, through &&, so no packet refers to an
    // interface that is not in the file.
    return interfaceOf(frame, &interface) && append(enhancedPacket(interface, frame));
}

void PcapngWriter::close()
{
    // The last error text is kept, so errorString() still explains an earlier failure.
    file.close();
    interfaces.clear();
    written = 0;
}

qint64 PcapngWriter::size() const
{
    return written;
}

QString PcapngWriter::errorString() const
{
    return error;
}

bool PcapngWriter::interfaceOf(const CapturedFrame &frame, quint32 *id)
{
    const QString key = interfaceKey(frame);
    const auto known = interfaces.constFind(key);
    if (known != interfaces.constEnd()) {
        *id = known.value();
        return true;
    }
    if (!append(interfaceDescription(frame)))
        return false;
    *id = quint32(interfaces.size());
    interfaces.insert(key, *id);
    return true;
}

bool PcapngWriter::append(const QByteArray &block)
{
    if (!file.isOpen()) {
        error = QStringLiteral("no capture file open");
        return false;
    }
    // A short write or a failed flush reports the file's error and is not added to `written`.
    if (file.write(block) != block.size() || !file.flush()) {
        error = file.errorString();
        return false;
    }
    written += block.size();
    return true;
}
