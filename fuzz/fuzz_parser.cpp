// The stream parser fed the input in pieces cut where the fuzzer likes.
//
// Input: the stream, then from the end backwards one byte for the parser's
// device type (0 has no header) and one byte per piece length (255:
// the rest of the stream in one piece).
//
// Every frame returned must be well formed for its parser, the frames must
// appear in the stream in order without overlapping, and they must be the
// frames a literal, slow reading of the frame rules finds in the whole
// stream: where the stream was cut must not matter.

#include <fuzzer/FuzzedDataProvider.h>

#include "core/common/helper.h"
#include "core/protocol/protocolparser.h"
#include "fuzzsupport.h"

namespace {

const int SHORT_HEADER = 8;
const int LONG_HEADER = 9;
const int WHOLE_REST = 255;

unsigned char receivedHeader(int type)
{
    switch (type) {
    case DEVICE_STATION: return 0xAA;
    case DEVICE_NODE: return 0xAB;
    case DEVICE_DTU: return 0xAC;
    default: return 0;
    }
}

bool isShortLayout(unsigned char code)
{
    return (code >= 0x80 && code <= 0xAF) || (code >= 0xF0 && code <= 0xFC);
}

// The frame rules read literally over the whole stream at once.
QList<QByteArray> referenceFrames(const QByteArray &stream, unsigned char head)
{
    QList<QByteArray> frames;
    const int size = stream.size();
    int pos = 0;
    auto isHeaderPair = [&](int at) { return byteAt(stream, at) == head && byteAt(stream, at + 1) == head; };
    while (size - pos > 5) {
        if (!isHeaderPair(pos)) {
            int next = pos + 1;
            while (next + 1 < size && !isHeaderPair(next))
                ++next;
            pos = next + 1 < size ? next : size - 1;
            continue;
        }
        const bool shortLayout = isShortLayout(byteAt(stream, pos + 5));
        const int header = shortLayout ? SHORT_HEADER : LONG_HEADER;
        if (size - pos < header)
            break;
        if (!shortLayout && byteAt(stream, pos + 6) != 0) {
            ++pos;
            continue;
        }
        const int total = header + byteAt(stream, pos + header - 2);
        if (size - pos < total)
            break;
        const QByteArray candidate = stream.mid(pos, total);
        if (Helper::xorCheck(candidate) != 0) {
            ++pos;
            continue;
        }
        frames.append(candidate);
        pos += total;
    }
    return frames;
}

void checkRecord(const FrameStruct &record, int type, unsigned char head)
{
    const QByteArray &bytes = record.frame;
    FUZZ_EXPECT(record.type == type);
    FUZZ_EXPECT(bytes.size() >= SHORT_HEADER);
    FUZZ_EXPECT(byteAt(bytes, 0) == head && byteAt(bytes, 1) == head);
    FUZZ_EXPECT(Helper::xorCheck(bytes) == 0);
    FUZZ_EXPECT(record.code == byteAt(bytes, 5));
    const bool shortLayout = isShortLayout(record.code);
    FUZZ_EXPECT(record.longFormat == !shortLayout);
    const int header = shortLayout ? SHORT_HEADER : LONG_HEADER;
    FUZZ_EXPECT(shortLayout || byteAt(bytes, 6) == 0);
    FUZZ_EXPECT(bytes.size() == header + byteAt(bytes, header - 2));
    FUZZ_EXPECT(record.data == bytes.mid(header));
    const bool stationId = type == DEVICE_STATION && !shortLayout;
    FUZZ_EXPECT(record.id == Helper::byteArray2String(bytes.mid(stationId ? 3 : 2, stationId ? 2 : 3)));
}

// The frames occur in the stream in this order, none overlapping the next.
bool inStreamOrder(const QList<QByteArray> &frames, const QByteArray &stream)
{
    int from = 0;
    for (const QByteArray &frame : frames) {
        const int at = stream.indexOf(frame, from);
        if (at < 0)
            return false;
        from = at + frame.size();
    }
    return true;
}

QList<QByteArray> rawFrames(const QList<FrameStruct> &records)
{
    QList<QByteArray> frames;
    for (const FrameStruct &record : records)
        frames.append(record.frame);
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int type = input.ConsumeIntegralInRange<int>(0, DEVICE_DTU);
    const unsigned char head = receivedHeader(type);
    ProtocolParser parser(static_cast<DeviceType>(type));

    QByteArray stream;
    QList<FrameStruct> records;
    while (input.remaining_bytes() > 0) {
        const int length = input.ConsumeIntegral<uint8_t>();
        const std::string piece = input.ConsumeBytesAsString(length == WHOLE_REST ? input.remaining_bytes() : length);
        const QByteArray bytes(piece.data(), int(piece.size()));
        stream += bytes;
        for (const FrameStruct &record : parser.Parse(bytes)) {
            checkRecord(record, type, head);
            records.append(record);
        }
    }

    const QList<QByteArray> frames = rawFrames(records);
    FUZZ_EXPECT(inStreamOrder(frames, stream));
    if (head == 0) {
        FUZZ_EXPECT(frames.isEmpty());
        return 0;
    }
    FUZZ_EXPECT(frames == referenceFrames(stream, head));
    ProtocolParser wholeStream(static_cast<DeviceType>(type));
    FUZZ_EXPECT(rawFrames(wholeStream.Parse(stream)) == frames);
    return 0;
}
