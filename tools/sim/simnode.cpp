/*
 * Simulates a parking node on top of SimDevice: the constructor fills a register image from preset
 * values, and begin() starts the heartbeat timer and schedules each scripted parking step as a
 * one-shot timer. Frames the node builds itself go through transmitOwn(). That hands them to the
 * relay station when one is set and otherwise sends them out directly. Every transmit() moves
 * listenUntil forward, and receive() drops host frames that arrive after it, unless a relay is
 * present or the listen window is zero. written() keeps the factory PCB version byte and clears
 * the detection byte when the parking command register is set to free.
 */
#include "simnode.h"

#include "core/common/helper.h"
#include "core/protocol/functioncode.h"
#include "simframe.h"
#include "simstation.h"

namespace {

const int PARK_COMMAND = 0x0201;
const unsigned char PARK_FREE = 0x02;
const int RUNNING_TIME = 1024;
const int DETECTION = 1028;
const int VOLTAGE = 1033;
const int MAGNETIC = 1034;
const int POSITION = 27;
const int PCB_VERSION = 8;
const int RECORD_SIZE = 20;
// Logged in, alive and configured; heard on radio channel 0 at strength 20.
const unsigned char RECORD_STATE = 0x07;
const unsigned char RECORD_SOURCE = 20 << 3 | 5;

// The two bytes at offset 10 of the preset image are replaced with the converted configured
// station id, falling back to "0000" when none is configured.
QByteArray nodeDefaults(const SimDeviceConfig &config)
{
    QByteArray image = presetImage(DEVICE_NODE, {
        {1, "010245 11"},                       // function firmware; 433 MHz static node, 128K
        {8, "02"},                              // PCB version
        {12, "000669CC 05"},                    // 420300 kHz, air rate
        {27, "FF 012C"},                        // channel 256, heartbeat 300 s
        {113, "010000"},                        // boot firmware
        {0x74, "80 08 00010000 80 28 00010245"},// firmware the node holds
        {0x80, "0064 FFCE 012C 0066 FFCC 012E"},// base values
        {0x208, "0669CC 00 077A10 00 0669CC"},  // upgrade and station frequencies
        {VOLTAGE, "24 0070 FFC0 0130 0064 FFCE 012C 0066 FFCC 012E"},
        {1060, "01 00 3C 37"},                  // registered, signal strengths
        {0x434, "0669CC 00 00 00 01"},          // current frequency, packet numbers, state
    });
    image.replace(10, 2, Helper::string2ByteArray(config.stationId.isEmpty() ? QStringLiteral("0000")
                                                                              : config.stationId));
    return image;
}

} // namespace

// A negative configured heartbeat means the bus-wide node heartbeat applies, and zero turns
// heartbeats off in begin(). pcbVersion is read from the preset image before any write can reach
// it.
SimNode::SimNode(SimBus *bus, const SimDeviceConfig &config)
    : SimDevice(bus, config, nodeDefaults(config)),
      heartbeatMs(config.heartbeatMs >= 0 ? config.heartbeatMs : bus->config().nodeHeartbeatMs),
      pcbVersion(byteAt(image, PCB_VERSION)),
      parking(config.parking)
{
    connect(&heartbeatTimer, &QTimer::timeout, this, &SimNode::heartbeat);
    clock.start();
}

void SimNode::begin()
{
    // A silent node neither sends heartbeats nor plays its parking script.
    if (isSilent())
        return;
    if (heartbeatMs > 0)
        heartbeatTimer.start(heartbeatMs);
    // Each step fires atMs milliseconds after begin() runs; the lambda holds its own copy of the
    // step.
    for (const SimParkingStep &step : qAsConst(parking))
        QTimer::singleShot(step.atMs, this, [this, step] { reportParking(step); });
}

void SimNode::receive(const HostFrame &frame, SimLink *link)
{
    const int window = bus->config().listenWindowMs;
    // Without a relay the node hears the host only until listenUntil. Because listenUntil starts
    // at -1, it hears nothing before its first transmission. A window of 0 turns the check off.
    // Frames for other nodes are dropped silently; only one addressed to this node is logged.
    if (!relay() && window > 0 && clock.elapsed() > listenUntil) {
        if (frame.id() == id())
            bus->log(2, QStringLiteral("%1 sleeps and does not hear the host").arg(name()));
        return;
    }
    SimDevice::receive(frame, link);
}

QByteArray SimNode::listRecord()
{
    // Bytes 0–2 come from registers 5–7, and the station matches nodes by these first three bytes.
    // Bytes 7–9 come from 13–15, 14–16 from 1–3 and 18–19 from 28–29. Byte 6 is the low nibble of
    // register 24 and byte 12 the position. Bytes 4, 5, 10, 11 and 17 stay zero.
    const QByteArray registers = this->registers();
    QByteArray record(RECORD_SIZE, '\0');
    record.replace(0, 3, registers.mid(5, 3));
    record[3] = char(RECORD_STATE);
    record[6] = char(byteAt(registers, 24) & 0x0F);
    record.replace(7, 3, registers.mid(13, 3));
    record[12] = registers.at(POSITION);
    record[13] = char(RECORD_SOURCE);
    record.replace(14, 3, registers.mid(1, 3));
    record.replace(18, 2, registers.mid(28, 2));
    return record;
}

bool SimNode::handle(const HostFrame &frame, SimLink *)
{
    return takeUpgradePacket(frame);
}

void SimNode::written(int start, int length, SimLink *link)
{
    // A parameter write carries 0 in the PCB version's place; the board's
    // own byte stays, as on hardware.
    if (RegisterRange{PCB_VERSION, 1}.meets(start, length))
        image[PCB_VERSION] = char(pcbVersion);
    SimDevice::written(start, length, link);
    // Checked after the base class has taken the write. Writing PARK_FREE to the parking command
    // clears the detection byte that reportParking() sets.
    if (RegisterRange{PARK_COMMAND, 1}.meets(start, length) && byteAt(image, PARK_COMMAND) == PARK_FREE) {
        image[DETECTION] = 0;
        bus->log(1, QStringLiteral("%1 corrects its parking state to free").arg(name()));
    }
}

void SimNode::refresh()
{
    // Whole seconds of uptime in four bytes; 90500 ms gives 90.
    setBytes(RUNNING_TIME, Helper::uint2ByteArray(unsigned(uptime.elapsed() / 1000), 4));
}

void SimNode::transmit(const QByteArray &frame, SimLink *via)
{
    SimDevice::transmit(frame, via);
    // The radio stays on a moment after sending; a delayed line moves that
    // moment along with the frame.
    listenUntil = clock.elapsed() + bus->config().listenWindowMs + bus->config().delayMs;
}

void SimNode::heartbeat()
{
    // Data is the sequence byte, the first voltage byte, a zero, the position, a zero and the six
    // bytes from MAGNETIC on: 11 bytes in all.
    QByteArray data(1, char(nextSeq()));
    data += char(byteAt(image, VOLTAGE));
    data += '\0';
    data += image.at(POSITION);
    data += '\0';
    data += image.mid(MAGNETIC, 6);
    transmitOwn(buildDeviceFrame(DEVICE_NODE, id(), FunctionCode::NODE_HEARTBEAT, data));
}

void SimNode::reportParking(const SimParkingStep &step)
{
    // Occupied and Staying set the detection byte to 1; Free and Passing set it to 0.
    const bool carThere = step.state == SimParkingStep::Occupied || step.state == SimParkingStep::Staying;
    image[DETECTION] = char(carThere ? 1 : 0);
    transmitOwn(buildDeviceFrame(DEVICE_NODE, id(), step.code(), step.data(nextSeq(), byteAt(image, POSITION))));
}

void SimNode::transmitOwn(const QByteArray &frame)
{
    // The relay path bypasses this node's transmit(), so listenUntil does not move; with a relay,
    // receive() does not consult it.
    if (relay() != nullptr)
        relay()->forwardReport(frame);
    else
        transmit(frame, nullptr);
}
