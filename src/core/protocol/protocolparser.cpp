#include "core/protocol/protocolparser.h"

#include <cstring>
#include <vector>

#include "core/common/helper.h"

namespace {

const int SHORT_HEADER_SIZE = 8;
const int LONG_HEADER_SIZE = 9;
const int CODE_POS = 5;
const int LONG_ZERO_POS = 6;
// Fewer bytes than this can never start a frame.
const int MIN_CANDIDATE = 6;

unsigned char headerFor(DeviceType type)
{
    switch (type) {
    case DEVICE_STATION: return 0xAA;
    case DEVICE_NODE: return 0xAB;
    case DEVICE_DTU: return 0xAC;
    }
    return 0;
}

bool isShortLayout(unsigned char code)
{
    return (code >= 0x80 && code <= 0xAF) || (code >= 0xF0 && code <= 0xFC);
}

} // namespace

ProtocolParser::ProtocolParser(DeviceType type)
    : type(type), head(headerFor(type))
{
}

bool ProtocolParser::hasHeaderAt(int pos) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.constData());
    return bytes[pos] == head && bytes[pos + 1] == head;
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
            buffer.remove(0, size - 1);
        return frames;
    }

    const auto *data = reinterpret_cast<const unsigned char *>(buffer.constData());
    // xorUpTo[i] is the XOR of the first i bytes, so any candidate's check
    // costs O(1) however many candidates a noisy stream offers.
    std::vector<unsigned char> xorUpTo(size_t(size) + 1, 0);
    for (int i = 0; i < size; ++i)
        xorUpTo[size_t(i) + 1] = xorUpTo[size_t(i)] ^ data[i];

    // Frames and dropped bytes advance `pos`; the buffer is compacted once.
    int pos = 0;
    while (size - pos >= MIN_CANDIDATE) {
        if (!hasHeaderAt(pos)) {
            const int next = nextHeader(pos);
            pos = next < 0 ? size - 1 : next;
            continue;
        }
        const bool shortLayout = isShortLayout(data[pos + CODE_POS]);
        headerSize = shortLayout ? SHORT_HEADER_SIZE : LONG_HEADER_SIZE;
        lengthPos = headerSize - 2;
        if (size - pos < headerSize)
            break;
        if (!shortLayout && data[pos + LONG_ZERO_POS] != 0) {
            ++pos;
            continue;
        }
        const int total = headerSize + data[pos + lengthPos];
        if (size - pos < total)
            break;
        if ((xorUpTo[size_t(pos)] ^ xorUpTo[size_t(pos + total)]) != 0) {
            ++pos;
            continue;
        }

        FrameStruct frame;
        frame.type = type;
        frame.longFormat = !shortLayout;
        const bool stationId = type == DEVICE_STATION && !shortLayout;
        frame.id = Helper::byteArray2String(buffer.mid(stationId ? pos + 3 : pos + 2, stationId ? 2 : 3));
        frame.code = data[pos + CODE_POS];
        frame.frame = buffer.mid(pos, total);
        frame.data = buffer.mid(pos + headerSize, total - headerSize);
        frames.append(frame);
        pos += total;
    }
    buffer.remove(0, pos);
    return frames;
}

QByteArray ProtocolParser::buildFrame(FrameStruct frame)
{
    QByteArray out;
    switch (frame.type) {
    case DEVICE_STATION:
        out.append(2, char(0xAB));
        out.append(char(0x00));
        break;
    case DEVICE_NODE:
        out.append(2, char(0xAA));
        break;
    case DEVICE_DTU:
        out.append(2, char(0xAD));
        break;
    default:
        return QByteArray();
    }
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
