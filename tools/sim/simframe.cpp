/*
 * Cuts host byte streams into frames and builds device frames. feed keeps unconsumed bytes in the
 * reader's buffer between calls and resynchronises on a repeated host header byte. It accepts a
 * frame only when the header, the length and the XOR check all agree. HostFrame's accessors derive
 * the addressed kind and ID from the stored header and ID field.
 */
#include "simframe.h"

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"

namespace {

const int CODE_POS = FrameFormat::CODE_OFFSET;

bool isHostHead(unsigned char byte)
{
    // A byte is a host header when it maps to some device kind in the to-device direction.
    return FrameFormat::deviceOfHeader(byte, DIRECTION_TO_DEVICE) != 0;
}

// Index of the next header pair at or after `from`, or -1.
int nextHeaderPair(const QByteArray &buffer, int from)
{
    for (int i = from; i + 1 < buffer.size(); ++i) {
        // A frame starts with the same host header byte twice.
        if (isHostHead(byteAt(buffer, i)) && buffer.at(i) == buffer.at(i + 1))
            return i;
    }
    return -1;
}

} // namespace

QString HostFrame::id() const
{
    // A station-level ID field drops its leading zero byte, giving 4 hex digits instead of 6.
    return Helper::byteArray2String(isForStation() ? idField.mid(1) : idField);
}

bool HostFrame::isForStation() const
{
    // Station-level means a station header, long layout and a zero first ID byte.
    return kind() == DEVICE_STATION && longFormat && byteAt(idField, 0) == 0;
}

DeviceType HostFrame::kind() const
{
    return FrameFormat::deviceOfHeader(head, DIRECTION_TO_DEVICE);
}

QList<HostFrame> HostFrameReader::feed(const QByteArray &bytes)
{
    buffer.append(bytes);
    QList<HostFrame> frames;
    // Nothing is decided until the code byte is present, since the code fixes the layout.
    while (buffer.size() > CODE_POS) {
        const int start = nextHeaderPair(buffer, 0);
        if (start != 0) {
            // Without a header pair, all but the last byte is dropped, because the last byte may
            // start a pair split across feeds. Otherwise the junk before the pair is dropped.
            buffer.remove(0, start < 0 ? buffer.size() - 1 : start);
            continue;
        }
        const unsigned char code = byteAt(buffer, CODE_POS);
        const bool shortLayout = FrameFormat::isShortLayout(code);
        const int headerSize = FrameFormat::headerSize(code);
        if (buffer.size() < headerSize)
            break;
        // The long layout requires a zero at offset 6. Otherwise the scan moves on by one byte.
        if (!shortLayout && byteAt(buffer, 6) != 0) {
            buffer.remove(0, 1);
            continue;
        }
        // The length byte counts the data after the header; a length of 4 makes the frame four
        // bytes longer than its header.
        const int total = headerSize + byteAt(buffer, FrameFormat::lengthOffset(code));
        if (buffer.size() < total)
            break;
        const QByteArray candidate = buffer.left(total);
        // The XOR of the whole frame, check byte included, must be zero. On a mismatch only one
        // byte is skipped, so a real frame starting inside the candidate is still found.
        if (Helper::xorCheck(candidate) != 0) {
            buffer.remove(0, 1);
            continue;
        }
        buffer.remove(0, total);
        HostFrame frame;
        frame.head = byteAt(candidate, 0);
        frame.longFormat = !shortLayout;
        frame.idField = candidate.mid(FrameFormat::ID_OFFSET, FrameFormat::ID_FIELD_SIZE);
        frame.code = code;
        frame.data = candidate.mid(headerSize);
        frame.bytes = candidate;
        frames.append(frame);
    }
    return frames;
}

QByteArray buildDeviceFrame(DeviceType type, const QString &id, unsigned char code,
                            const QByteArray &data)
{
    FrameStruct frame;
    frame.type = type;
    frame.id = id;
    frame.code = code;
    frame.data = data;
    return FrameFormat::buildFrame(frame, DIRECTION_FROM_DEVICE);
}
