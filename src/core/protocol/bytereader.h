#ifndef PARKLINK_BYTEREADER_H
#define PARKLINK_BYTEREADER_H

/// \file
/// Bounds-safe reading of bytes from received frames and blocks.

#include <QByteArray>

/// Byte access for frames and blocks received from devices. Peers send short
/// or damaged data, so nothing here reads past the end: a byte outside the
/// data reads as 0, and every byte reads unsigned (0 to 255).
namespace ByteReader {

/// The byte at `index`, 0 when it lies outside `data`.
inline unsigned char byteAt(const QByteArray &data, int index)
{
    return index >= 0 && index < data.size() ? static_cast<unsigned char>(data.at(index)) : 0;
}

/// Bit `bit` (0 to 7) of the byte at `index`; false when outside `data`.
inline bool bitAt(const QByteArray &data, int index, int bit)
{
    return (byteAt(data, index) >> bit) & 1;
}

/// The big-endian 16-bit value at `index`; a byte outside `data` reads as 0.
inline int wordAt(const QByteArray &data, int index)
{
    return byteAt(data, index) << 8 | byteAt(data, index + 1);
}

} // namespace ByteReader

#endif // PARKLINK_BYTEREADER_H
