/*
 * Simulates the transparent-transmission module. The constructor seeds the register image with the
 * DTU defaults. handle takes the state query, restart and both firmware codes, and leaves every
 * other code to the generic register read and write. Firmware packets go into the incoming image
 * one by one, each acknowledged with its first four data bytes, and the image is kept once a
 * packet marked last arrives.
 */
#include "simdtu.h"

#include "core/protocol/functioncode.h"
#include "simframe.h"

namespace {

// Radio serial, Bluetooth, RS232 and USB serial: present and initialised.
const char INTERFACES_OK[] = "\x03\x03\x03\x03";

QByteArray dtuDefaults()
{
    return presetImage(DEVICE_DTU, {
        {1, "010010"},                   // firmware version
        {17, "FF 00 FF 80 80 80 FF"},
        {28, "FFFF"},
    });
}

} // namespace

SimDtu::SimDtu(SimBus *bus, const SimDeviceConfig &config)
    : SimDevice(bus, config, dtuDefaults())
{
}

bool SimDtu::handle(const HostFrame &frame, SimLink *link)
{
    switch (frame.code) {
    case FunctionCode::READ_DTU_STATE:
        // The answer is the first request byte echoed, then 0x01, then one status byte for each of
        // the four interfaces.
        reply(link, frame.code, frame.data.left(1) + '\x01' + QByteArray(INTERFACES_OK, 4));
        return true;
    case FunctionCode::RESTART_DTU:
        // Echoes at most two request bytes, padded with zeros to exactly two when fewer came. The
        // reply is queued before restart() runs.
        reply(link, frame.code, frame.data.left(2).leftJustified(2, '\0'));
        restart();
        return true;
    case FunctionCode::STATION_FIRMWARE:
    case FunctionCode::STATION_BOOT_FIRMWARE:
        takePacket(frame, link);
        return true;
    default:
        return false;
    }
}

void SimDtu::takePacket(const HostFrame &frame, SimLink *link)
{
    const SimFirmwareImage::Outcome outcome = incoming.store(frame.data);
    // A malformed or out-of-order packet is refused and not acknowledged, so the host sees no
    // answer for it. Any other outcome is acknowledged.
    if (outcome == SimFirmwareImage::MALFORMED || outcome == SimFirmwareImage::GAP) {
        refuse(QStringLiteral("firmware packet %1").arg(wordAt(frame.data, 2)));
        return;
    }
    reply(link, frame.code, frame.data.left(4));
    // Only the packet whose kind byte marks it last completes the transfer. Earlier packets stop
    // after their acknowledgement.
    if (byteAt(frame.data, 1) != PACKET_KIND_LAST)
        return;
    keepFirmware(incoming.image());
    bus->log(1, QStringLiteral("%1 has received a firmware image of %2 bytes")
                    .arg(name()).arg(incoming.image().size()));
}
