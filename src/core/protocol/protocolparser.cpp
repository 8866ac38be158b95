#include "core/protocol/protocolparser.h"

#include <QtEndian>

#include <cstring>

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"

namespace {

const int CODE_POS = FrameFormat::CODE_OFFSET;
const int LONG_ZERO_POS = 6;
// Fewer bytes than this can never start a frame.
const int MIN_CANDIDATE = 6;

// Upper-case hex text of an ID field, built without temporaries.
QString hexId(const char *bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text(count * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < count; ++i) {
        const auto value = static_cast<unsigned char>(bytes[i]);
        *out++ = QLatin1Char(digits[value >> 4]);
        *out++ = QLatin1Char(digits[value & 0x0F]);
    }
    return text;
}

// Checks the XOR of candidate frames through running prefix values, so that
// a noisy stream costs O(1) per candidate however many it offers. Candidates
// start at rising positions and span at most 264 bytes, so a small ring of
// prefix values is enough; it is filled eight bytes at a time.
class CandidateChecker
{
public:
    CandidateChecker(const unsigned char *data, int size) : data(data), size(size) {}

    bool isValid(int pos, int total)
    {
        return (prefixBefore(pos) ^ prefixBefore(pos + total)) == 0;
    }

private:
    // XOR of the first `count` bytes of the buffer.
    unsigned char prefixBefore(int count)
    {
        if (count == 0)
            return 0;
        while (filled < count) {
            if (filled % 8 == 0 && filled + 8 <= size)
                fillWord();
            else
                fillByte();
        }
        return ring[(count - 1) & RING_MASK];
    }

    unsigned char last() const
    {
        return filled == 0 ? 0 : ring[(filled - 1) & RING_MASK];
    }

    void fillByte()
    {
        ring[filled & RING_MASK] = last() ^ data[filled];
        ++filled;
    }

    // Running XOR over eight bytes at once: byte j of the word becomes the
    // XOR of bytes 0..j (little-endian lanes), then the carry is added.
    void fillWord()
    {
        quint64 word;
        std::memcpy(&word, data + filled, sizeof word);
        word = qFromLittleEndian(word);
        word ^= word << 8;
        word ^= word << 16;
        word ^= word << 32;
        word ^= Q_UINT64_C(0x0101010101010101) * last();
        word = qToLittleEndian(word);
        std::memcpy(ring + (filled & RING_MASK), &word, sizeof word);
        filled += 8;
    }

    static const int RING_MASK = 511;
    const unsigned char *data;
    const int size;
    alignas(8) unsigned char ring[RING_MASK + 1] = {};
    int filled = 0; // prefix values known for the first `filled` bytes
};

} // namespace

ProtocolParser::ProtocolParser(DeviceType type)
    : type(type), head(FrameFormat::headerByte(type, DIRECTION_FROM_DEVICE))
{
}

// Position of the next header pair after `from`, or -1.
int ProtocolParser::nextHeader(int from) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.constData());
    const int size = buffer.size();
    int i = from + 1;
    while (i + 1 < size) {
        const void *hit = std::memchr(bytes + i, head, size_t(size - 1 - i));
        if (!hit)
            return -1;
        i = int(static_cast<const unsigned char *>(hit) - bytes);
        if (bytes[i + 1] == head)
            return i;
        ++i;
    }
    return -1;
}

QList<FrameStruct> ProtocolParser::Parse(const QByteArray &bytes)
{
    buffer.append(bytes);
    QList<FrameStruct> frames;
    const int size = buffer.size();
    if (head == 0) {
        // No header is defined for this type: everything is noise.
        if (size > 1)
            buffer = buffer.right(1);
        return frames;
    }

    const auto *data = reinterpret_cast<const unsigned char *>(buffer.constData());
    CandidateChecker checker(data, size);
    // Frames and dropped bytes advance `pos`; the buffer is compacted once.
    int pos = 0;
    while (size - pos >= MIN_CANDIDATE) {
        if (data[pos] != head || data[pos + 1] != head) {
            const int next = nextHeader(pos);
            pos = next < 0 ? size - 1 : next;
            continue;
        }
        const bool shortLayout = FrameFormat::isShortLayout(data[pos + CODE_POS]);
        headerSize = FrameFormat::headerSize(data[pos + CODE_POS]);
        lengthPos = FrameFormat::lengthOffset(data[pos + CODE_POS]);
        if (size - pos < headerSize)
            break;
        if (!shortLayout && data[pos + LONG_ZERO_POS] != 0) {
            ++pos;
            continue;
        }
        const int total = headerSize + data[pos + lengthPos];
        if (size - pos < total)
            break;
        if (!checker.isValid(pos, total)) {
            ++pos;
            continue;
        }
        frames.append(FrameStruct());
        fillRecord(frames.last(), pos, total, shortLayout);
        pos += total;
    }
    if (pos == size)
        buffer.clear();
    else if (pos > 0)
        buffer = buffer.mid(pos); // copies only the unconsumed tail
    return frames;
}

const QByteArray &ProtocolParser::getPending() const
{
    return buffer;
}

// At most one incomplete candidate and the bytes behind it are held, fewer
// than the longest frame, so parsing again after each dropped byte is cheap.
QList<FrameStruct> ProtocolParser::flush()
{
    QList<FrameStruct> frames;
    while (!buffer.isEmpty()) {
        buffer.remove(0, 1);
        frames += Parse(QByteArray());
    }
    return frames;
}

// Filled in place: the list would otherwise copy every finished record.
void ProtocolParser::fillRecord(FrameStruct &frame, int pos, int total, bool shortLayout) const
{
    frame.type = type;
    frame.longFormat = !shortLayout;
    // A node frame that a station passes on keeps the node's 3-byte ID.
    const DeviceType idKind = shortLayout ? DEVICE_NODE : type;
    frame.id = hexId(buffer.constData() + pos + FrameFormat::idOffset(idKind), FrameFormat::idBytes(idKind));
    frame.code = static_cast<unsigned char>(buffer.at(pos + CODE_POS));
    frame.frame = buffer.mid(pos, total);
    frame.data = buffer.mid(pos + headerSize, total - headerSize);
}

QByteArray ProtocolParser::buildFrame(FrameStruct frame)
{
    const unsigned char head = FrameFormat::headerByte(frame.type, DIRECTION_TO_DEVICE);
    if (head == 0)
        return QByteArray();
    QByteArray out(2, char(head));
    // A station's 2-byte ID fills the end of the 3-byte ID field.
    out.append(FrameFormat::idOffset(frame.type) - FrameFormat::ID_OFFSET, char(0x00));
    out.append(Helper::string2ByteArray(frame.id));
    out.append(char(frame.code));
    if (frame.type != DEVICE_NODE)
        out.append(char(0x00));
    out.append(char(frame.data.size() & 0xFF));
    const int checkPos = out.size();
    out.append(char(0x00));
    out.append(frame.data);
    out[checkPos] = char(Helper::xorCheck(out));
    return out;
}
