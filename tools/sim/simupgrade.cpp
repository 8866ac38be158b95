/*
 * Rebuilds firmware images from packets and drives the device side of a transfer. SimUpgrade emits
 * request for the next index, stores each host packet through SimFirmwareImage, asks again on a
 * gap or timeout, and emits completed after the last packet or abandoned after too many timeouts
 * in a row.
 */
#include "simupgrade.h"

#include "simframe.h"

namespace {

const int PACKET_SIZE = 128;
const int PACKET_AT = 4;
// The payload follows the sequence, kind and two index bytes; the 3-byte version starts one byte
// past it, at offset 133.
const int VERSION_AT = PACKET_AT + PACKET_SIZE + 1;

} // namespace

SimFirmwareImage::Outcome SimFirmwareImage::store(const QByteArray &data)
{
    if (data.size() < PACKET_AT + PACKET_SIZE)
        return MALFORMED;
    const int index = wordAt(data, 2);
    const QByteArray packet = data.mid(PACKET_AT, PACKET_SIZE);
    if (index == 0 && byteAt(data, 1) == PACKET_KIND_FIRST) {
        // A transfer that starts over replaces whatever came before.
        bytes.clear();
        packets = 0;
    }
    // With 3 packets stored, index 5 is a gap, and index 1 overwrites bytes 128 to 255.
    if (index > packets)
        return GAP;
    if (index < packets) {
        bytes.replace(index * PACKET_SIZE, PACKET_SIZE, packet);
        return REPEATED;
    }
    bytes.append(packet);
    ++packets;
    return STORED;
}

QByteArray SimFirmwareImage::image() const
{
    int size = bytes.size();
    const int lastPacketStart = size - PACKET_SIZE;
    // Only the last packet's padding is trimmed: for a 384-byte buffer the loop never goes below
    // 256.
    while (size > lastPacketStart && size > 0 && byteAt(bytes, size - 1) == 0xFF)
        --size;
    return bytes.left(size);
}

SimUpgrade::SimUpgrade(unsigned char code, int retryMs, int retries, QObject *parent)
    : QObject(parent), transferCode(code), retryLimit(retries)
{
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(retryMs);
    connect(&retryTimer, &QTimer::timeout, this, &SimUpgrade::retry);
}

void SimUpgrade::begin()
{
    ask();
}

void SimUpgrade::take(const QByteArray &data)
{
    const int index = wordAt(data, 2);
    // A late answer to a request already satisfied is not a gap, nor a
    // reason to start over.
    if (index < firmware.nextIndex())
        return;
    switch (firmware.store(data)) {
    case SimFirmwareImage::MALFORMED:
    case SimFirmwareImage::REPEATED:
        return;
    case SimFirmwareImage::GAP:
        ask();
        return;
    case SimFirmwareImage::STORED:
        break;
    }
    unanswered = 0;
    if (byteAt(data, 1) != PACKET_KIND_LAST) {
        ask();
        return;
    }
    // Kind 3 is sent back with the final index as the completion frame.
    retryTimer.stop();
    emit request(PACKET_KIND_LAST, index);
    emit completed(firmware.image(), data.mid(VERSION_AT, 3));
}

void SimUpgrade::ask()
{
    const int index = firmware.nextIndex();
    emit request(index == 0 ? PACKET_KIND_FIRST : PACKET_KIND_MIDDLE, index);
    retryTimer.start();
}

void SimUpgrade::retry()
{
    // With retries set to 3, the first two timeouts each ask again and the third abandons, leaving
    // the timer stopped.
    if (++unanswered >= retryLimit) {
        emit abandoned();
        return;
    }
    ask();
}
