#ifndef PARKLINK_FRAMEFORMAT_H
#define PARKLINK_FRAMEFORMAT_H

/// \file
/// The frame format: header bytes by device kind and direction, ID widths,
/// the two layouts.

#include <parklink/core/protocol/protocolparser.h>

/// Which way a frame travels between the host and a device.
enum FrameDirection {
    DIRECTION_TO_DEVICE = 0, ///< Sent by the host to a device (ProtocolParser::buildFrame()).
    DIRECTION_FROM_DEVICE = 1 ///< Sent by a device to the host (ProtocolParser::Parse()).
};

/// The facts of the frame format that every reader and writer of frames
/// shares.
///
/// A frame starts with its header byte twice. The byte tells the device kind
/// and the direction:
///
/// | Device kind | to the device | from the device |
/// |---|---|---|
/// | station | AB | AA |
/// | node | AA | AB |
/// | DTU | AD | AC |
///
/// The function code chooses the layout: the short one (8-byte header,
/// length at offset 6, check byte at 7) or the long one (9-byte header, a
/// zero byte at 6, length at 7, check byte at 8).
class FrameFormat
{
public:
    /// Offset of the function code in every frame.
    static const int CODE_OFFSET = 5;
    /// Offset of the 3-byte ID field in every frame; a station's 2-byte ID
    /// fills its last two bytes behind a zero byte.
    static const int ID_OFFSET = 2;
    /// Size of the ID field at ID_OFFSET.
    static const int ID_FIELD_SIZE = 3;
    /// Header size of the short layout (node frames).
    static const int SHORT_HEADER_SIZE = 8;
    /// Header size of the long layout (station and DTU frames).
    static const int LONG_HEADER_SIZE = 9;
    /// The most data bytes a frame can announce with its one length byte.
    static const int MAX_DATA_SIZE = 255;

    /// The header byte of frames of a device kind that travel in `direction`;
    /// 0 for a kind other than 1, 2 or 3.
    static unsigned char headerByte(DeviceType type, FrameDirection direction);
    /// The device kind whose frames travel in `direction` under the header
    /// byte `head`; 0 (no kind) for a byte that is no header that way. The
    /// direction must be known: AA and AB each stand for a station one way
    /// and for a node the other.
    static DeviceType deviceOfHeader(unsigned char head, FrameDirection direction);

    /// The bytes of a frame as it travels in `direction`: ProtocolParser::buildFrame()
    /// of `frame` under the header byte for that direction. Empty for a kind
    /// other than 1, 2 or 3.
    static QByteArray buildFrame(const FrameStruct &frame, FrameDirection direction);

    /// Bytes of a device kind's ID: 2 for a station, 3 for a node or a DTU,
    /// 0 for any other kind.
    static int idBytes(DeviceType type);
    /// Offset of a device kind's ID in its frames: the end of the ID field
    /// minus idBytes() (3 for a station, 2 for a node or a DTU).
    static int idOffset(DeviceType type);
    /// Hex digits of a device kind's ID text: 4 for a station, 6 for a node
    /// or a DTU, 0 for any other kind.
    static int idDigits(DeviceType type);

    /// True when frames with this function code use the short layout: codes
    /// 0x80 to 0xAF and 0xF0 to 0xFC. Every other code uses the long one.
    static bool isShortLayout(unsigned char code);
    /// The header size of frames with this function code (8 or 9).
    static int headerSize(unsigned char code);
    /// Offset of the data length byte in frames with this function code (6
    /// or 7); the check byte follows it.
    static int lengthOffset(unsigned char code);
};

#endif // PARKLINK_FRAMEFORMAT_H
