/*
 * Turns one captured packet into the monitor's text or JSON, or into a description of what is
 * wrong with its bytes. readFrame decides which case a packet is. A cut packet, whose wire length
 * is longer than its bytes, can only be a station frame recognised by its header. A whole packet
 * must hold exactly one frame and nothing else. render, toJson and damage each start from
 * readFrame, so changing what it accepts changes all three outputs together.
 */
#include "capturedecoder.h"

#include "core/common/helper.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/frameformat.h"

namespace {

using ByteReader::byteAt;

// The zero byte in front of the length in the long layout.
constexpr int LONG_ZERO_OFFSET = 6;

// True when bytes were left out of the capture, e.g. a length of 80 with only 6 bytes kept.
bool isCut(const CapturedFrame &packet)
{
    return packet.length > packet.bytes.size();
}

// Only a station's register frames are kept without their data, and their
// first bytes tell the station, the code and the length.
bool stationHeader(const QByteArray &bytes, ReadFrame *read)
{
    // Both leading bytes must match, and the kept bytes must reach at least one byte short of a
    // long header; anything else is not taken as a header-only frame.
    if (bytes.size() < FrameFormat::LONG_HEADER_SIZE - 1 || byteAt(bytes, 0) != byteAt(bytes, 1))
        return false;
    const unsigned char code = byteAt(bytes, FrameFormat::CODE_OFFSET);
    if (FrameFormat::isShortLayout(code) || byteAt(bytes, LONG_ZERO_OFFSET) != 0)
        return false;
    // The first byte must be a station's header byte for one of the two directions, and the
    // direction that matches sets toDevice.
    for (FrameDirection direction : {DIRECTION_FROM_DEVICE, DIRECTION_TO_DEVICE}) {
        if (FrameFormat::headerByte(DEVICE_STATION, direction) != byteAt(bytes, 0))
            continue;
        read->frame.type = DEVICE_STATION;
        read->frame.longFormat = true;
        read->frame.id = QString::fromLatin1(
            bytes.mid(FrameFormat::idOffset(DEVICE_STATION), FrameFormat::idBytes(DEVICE_STATION)).toHex().toUpper());
        read->frame.code = code;
        read->frame.frame = bytes;
        // The data stay empty and the frame is only the kept bytes; the offset is 0 because the
        // packet starts with the frame.
        read->frame.data.clear();
        read->toDevice = direction == DIRECTION_TO_DEVICE;
        read->offset = 0;
        return true;
    }
    return false;
}

QString hexOf(const QByteArray &bytes)
{
    return Helper::byteArray2Text(bytes).trimmed();
}

} // namespace

QString CaptureDecoder::render(const CapturedFrame &packet, bool detail)
{
    ReadFrame read;
    if (!readFrame(packet, &read))
        return QStringLiteral("!! %1: %2").arg(damage(packet), hexOf(packet.bytes));
    if (!isCut(packet))
        return reader.render(read, detail);
    QString text = reader.render(read, false) + QStringLiteral(" (data not in the capture)");
    if (detail)
        text += QStringLiteral("\n  ") + FrameReader::hiddenHexText(packet.bytes, packet.length);
    return text;
}

QJsonObject CaptureDecoder::toJson(const CapturedFrame &packet)
{
    ReadFrame read;
    if (!readFrame(packet, &read)) {
        QJsonObject object = FrameReader::passageJson(packet.passage);
        object.insert(QStringLiteral("hex"), hexOf(packet.bytes));
        object.insert(QStringLiteral("damaged"), damage(packet));
        return object;
    }
    QJsonObject object = reader.toJson(read, packet.passage);
    if (isCut(packet))
        object.insert(QStringLiteral("hex"), FrameReader::hiddenHexText(packet.bytes, packet.length));
    return object;
}

QString CaptureDecoder::damage(const CapturedFrame &packet) const
{
    ReadFrame read;
    if (readFrame(packet, &read))
        return QString();
    if (isCut(packet))
        return QStringLiteral("a frame cut short in the capture: %1 of its %2 bytes").arg(packet.bytes.size()).arg(packet.length);
    // Reached only for whole packets that are no single frame; a nonzero XOR is shown as two
    // upper-case hex digits, so 5 reads 05.
    const unsigned char error = reader.checkByteError(packet.bytes);
    if (error != 0) {
        return QStringLiteral("damaged frame: the check byte is wrong (the bytes XOR to %1, not 00)")
            .arg(QString::number(error, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    }
    return QStringLiteral("%1 bytes that belong to no frame").arg(packet.bytes.size());
}

bool CaptureDecoder::readFrame(const CapturedFrame &packet, ReadFrame *read) const
{
    if (isCut(packet))
        return stationHeader(packet.bytes, read);
    int stray = 0;
    const QList<ReadFrame> found = reader.find(packet.bytes, &stray);
    if (found.size() != 1 || stray != 0)
        return false;
    *read = found.first();
    return true;
}
