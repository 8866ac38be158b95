#ifndef PARKLINK_BLOCKREADER_H
#define PARKLINK_BLOCKREADER_H

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <parklink/core/common/helper.h>
#include <parklink/core/protocol/bytereader.h>

/// \file
/// Bounds-safe field access for received blocks.

/// Field access for blocks and frames received from devices. Peers send
/// short or damaged blocks, so nothing here reads past the end: a missing
/// byte reads as 0 and a field cut by the end is read from the bytes present.
namespace BlockReader {

using ByteReader::bitAt;
using ByteReader::byteAt;

/// Big-endian unsigned value of up to 4 bytes.
inline unsigned int uintAt(const QByteArray &block, int offset, int width)
{
    return Helper::byteArray2Uint(block.mid(offset, width));
}

/// Big-endian signed 16-bit value at `offset`.
inline qint16 int16At(const QByteArray &block, int offset)
{
    return static_cast<qint16>(uintAt(block, offset, 2));
}

/// Upper-case hex digits of the bytes present in the range.
inline QString hexAt(const QByteArray &block, int offset, int width)
{
    return Helper::byteArray2String(block.mid(offset, width));
}

/// Shortest decimal text of a number, never in exponent form (3.6, 25, 1000000).
inline QString decimalText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace BlockReader

#endif // PARKLINK_BLOCKREADER_H
