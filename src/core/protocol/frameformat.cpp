/*
 * Maps each device type to the header byte used in each direction and derives ID and header layout
 * sizes from the device type and function code. Station and node use the same two header values
 * with the directions swapped, so deviceOfHeader needs the direction to tell them apart.
 * buildFrame takes a frame from ProtocolParser and rewrites both header bytes for the target
 * direction.
 */
#include "core/protocol/frameformat.h"

namespace {

struct HeaderBytes {
    DeviceType type;
    unsigned char toDevice;
    unsigned char fromDevice;
};

const HeaderBytes HEADERS[] = {
    {DEVICE_STATION, 0xAB, 0xAA},
    {DEVICE_NODE, 0xAA, 0xAB},
    {DEVICE_DTU, 0xAD, 0xAC},
};

} // namespace

unsigned char FrameFormat::headerByte(DeviceType type, FrameDirection direction)
{
    for (const HeaderBytes &kind : HEADERS) {
        if (kind.type == type)
            return direction == DIRECTION_TO_DEVICE ? kind.toDevice : kind.fromDevice;
    }
    // An unlisted type gives 0.
    return 0;
}

DeviceType FrameFormat::deviceOfHeader(unsigned char head, FrameDirection direction)
{
    for (const HeaderBytes &kind : HEADERS) {
        if (head == (direction == DIRECTION_TO_DEVICE ? kind.toDevice : kind.fromDevice))
            return kind.type;
    }
    // The first matching entry wins; DeviceType(0) means no match.
    return DeviceType(0);
}

QByteArray FrameFormat::buildFrame(const FrameStruct &frame, FrameDirection direction)
{
    QByteArray bytes = ProtocolParser::buildFrame(frame);
    if (bytes.isEmpty())
        return bytes;
    // The two header bytes are equal and cancel out in the check byte, so
    // swapping both keeps the frame valid.
    bytes[0] = bytes[1] = char(headerByte(frame.type, direction));
    return bytes;
}

int FrameFormat::idBytes(DeviceType type)
{
    switch (type) {
    case DEVICE_STATION: return 2;
    case DEVICE_NODE:
    case DEVICE_DTU: return 3;
    }
    return 0;
}

int FrameFormat::idOffset(DeviceType type)
{
    // The ID is right-aligned in the fixed ID field, so a 2-byte station ID starts two bytes
    // before the field's end.
    return ID_OFFSET + ID_FIELD_SIZE - idBytes(type);
}

int FrameFormat::idDigits(DeviceType type)
{
    return 2 * idBytes(type);
}

bool FrameFormat::isShortLayout(unsigned char code)
{
    // Function codes 0x80 to 0xAF and 0xF0 to 0xFC use the short header. The length field sits two
    // bytes before the header's end.
    return (code >= 0x80 && code <= 0xAF) || (code >= 0xF0 && code <= 0xFC);
}

int FrameFormat::headerSize(unsigned char code)
{
    return isShortLayout(code) ? SHORT_HEADER_SIZE : LONG_HEADER_SIZE;
}

int FrameFormat::lengthOffset(unsigned char code)
{
    return headerSize(code) - 2;
}
