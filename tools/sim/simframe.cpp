#include "simframe.h"

#include "core/common/helper.h"

namespace {

const int CODE_POS = 5;
const int SHORT_HEADER = 8;
const int LONG_HEADER = 9;

bool isHostHead(unsigned char byte)
{
    return byte == HEAD_TO_NODE || byte == HEAD_TO_STATION || byte == HEAD_TO_DTU;
}

unsigned char deviceHead(DeviceType type)
{
    switch (type) {
    case DEVICE_STATION: return 0xAA;
    case DEVICE_NODE: return 0xAB;
    case DEVICE_DTU: return 0xAC;
    }
    return 0;
}

// Index of the next header pair at or after `from`, or -1.
int nextHeaderPair(const QByteArray &buffer, int from)
{
    for (int i = from; i + 1 < buffer.size(); ++i) {
        if (isHostHead(byteAt(buffer, i)) && buffer.at(i) == buffer.at(i + 1))
            return i;
    }
    return -1;
}

} // namespace

unsigned char byteAt(const QByteArray &data, int index)
{
    return index >= 0 && index < data.size() ? static_cast<unsigned char>(data.at(index)) : 0;
}

int wordAt(const QByteArray &data, int index)
{
    return byteAt(data, index) << 8 | byteAt(data, index + 1);
}

bool isShortLayoutCode(unsigned char code)
{
    return (code >= 0x80 && code <= 0xAF) || (code >= 0xF0 && code <= 0xFC);
}

QString HostFrame::id() const
{
    return Helper::byteArray2String(isForStation() ? idField.mid(1) : idField);
}

bool HostFrame::isForStation() const
{
    return head == HEAD_TO_STATION && longFormat && byteAt(idField, 0) == 0;
}

QList<HostFrame> HostFrameReader::feed(const QByteArray &bytes)
{
    buffer.append(bytes);
    QList<HostFrame> frames;
    while (buffer.size() > CODE_POS) {
        const int start = nextHeaderPair(buffer, 0);
        if (start != 0) {
            buffer.remove(0, start < 0 ? buffer.size() - 1 : start);
            continue;
        }
        const unsigned char code = byteAt(buffer, CODE_POS);
        const bool shortLayout = isShortLayoutCode(code);
        const int headerSize = shortLayout ? SHORT_HEADER : LONG_HEADER;
        if (buffer.size() < headerSize)
            break;
        if (!shortLayout && byteAt(buffer, 6) != 0) {
            buffer.remove(0, 1);
            continue;
        }
        const int total = headerSize + byteAt(buffer, headerSize - 2);
        if (buffer.size() < total)
            break;
        const QByteArray candidate = buffer.left(total);
        if (Helper::xorCheck(candidate) != 0) {
            buffer.remove(0, 1);
            continue;
        }
        buffer.remove(0, total);
        HostFrame frame;
        frame.head = byteAt(candidate, 0);
        frame.longFormat = !shortLayout;
        frame.idField = candidate.mid(2, 3);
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
    return withHead(ProtocolParser::buildFrame(frame), deviceHead(type));
}

QByteArray withHead(QByteArray frame, unsigned char head)
{
    if (frame.size() >= 2) {
        frame[0] = char(head);
        frame[1] = char(head);
    }
    return frame;
}
