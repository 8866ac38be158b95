/*
 * Models a simulated device as a register image that host frames read and write. The constructor
 * lays the configured ID, serial, versions and register overrides over the defaults; receive
 * filters frames by ID or scan, then serveRead and serveWrite answer through the bus. A write to
 * the notice register starts a SimUpgrade, whose packet requests and completion come back through
 * transmit and upgraded. A write of 1 to the restart register resets the device. Layout, codes and
 * writable ranges come from one per-kind table looked up by type.
 */
#include "simdevice.h"

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "simframe.h"
#include "simlink.h"
#include "simupgrade.h"

namespace {

// Where each kind keeps what every device has, and which codes and ranges
// its register conversation uses.
struct SimKind {
    DeviceType type;
    const char *name;
    int imageSize;
    int idAt;
    int serialAt;
    int serialLength;
    int bootAt;             // -1: the kind has no boot version
    unsigned char readCode;
    unsigned char writeCode;
    QList<RegisterRange> writable;
};

// Each writable entry is a pair given to RegisterRange. A bootAt of -1 makes the constructor skip
// the boot version for that kind.
const QList<SimKind> &kinds()
{
    static const QList<SimKind> table = {
        {DEVICE_STATION, "station", 1084, 10, 6, 2, 113, FunctionCode::READ_STATION, FunctionCode::WRITE_STATION,
         {{9, 3}, {12, 72}, {180, 76}, {512, 12}, {768, 4}}},
        {DEVICE_NODE, "node", 0x43B, 5, 109, 3, 113, FunctionCode::READ_NODE, FunctionCode::WRITE_NODE,
         {{5, 3}, {8, 77}, {0x200, 0x20}}},
        {DEVICE_DTU, "DTU", 32, 9, 5, 3, -1, FunctionCode::READ_DTU, FunctionCode::WRITE_DTU,
         {{8, 4}, {12, 20}}},
    };
    return table;
}

// Falls back to the first entry for an unlisted type, so callers always get a layout.
const SimKind &kindOf(DeviceType type)
{
    for (const SimKind &kind : kinds()) {
        if (kind.type == type)
            return kind;
    }
    return kinds().first();
}

const int READ_REQUEST_SIZE = 5;
// A read reply carries the 5 request bytes in front of the registers and a
// frame holds at most 255 data bytes.
const int MAX_READ = 250;
// A read of exactly this many registers from address 0 is accepted as a scan, whatever ID it
// carries.
const int SCAN_LENGTH = 12;
const int SEQ_CYCLE = 32;
const int RESTART_REGISTER = 512;
const int NOTICE_REGISTER = 0x0207;
const int KIB = 1024;

// The transfer an upgrade notice announces, by its mode byte.
struct NoticeMode {
    DeviceType type;
    unsigned char mode;
    unsigned char code;
};

const NoticeMode NOTICE_MODES[] = {
    {DEVICE_STATION, 0x04, 0x5A}, {DEVICE_STATION, 0x01, 0x5A},
    {DEVICE_STATION, 0x08, 0x5B}, {DEVICE_STATION, 0x02, 0x5B},
    {DEVICE_STATION, 0x40, 0x5C}, {DEVICE_STATION, 0x10, 0x5C},
    {DEVICE_STATION, 0x80, 0x5D}, {DEVICE_STATION, 0x20, 0x5D},
    {DEVICE_NODE, 0x01, 0xFA}, {DEVICE_NODE, 0x02, 0xFB},
};

// Where a device shows the firmware it received: present flag, size in KiB,
// version identifier, and the running boot version for boot firmware.
struct FirmwareRegisters {
    unsigned char code;
    int presentAt;
    int sizeAt;
    int versionAt;
    int runningAt;          // -1: not firmware the device runs itself
};

// upgraded applies every row whose code matches the finished transfer. Here each code appears
// once.
const FirmwareRegisters FIRMWARE_REGISTERS[] = {
    {0x5A, 122, 123, 124, -1},
    {0x5B, 116, 117, 118, 112},
    {0x5C, 134, 135, 136, -1},
    {0x5D, 128, 129, 130, -1},
    {0xFA, 0x7A, 0x7B, 0x7C, -1},
    {0xFB, 0x74, 0x75, 0x76, 0x70},
};

const unsigned char FIRMWARE_PRESENT = 0x80;

} // namespace

int simImageSize(DeviceType type)
{
    return kindOf(type).imageSize;
}

// Starts from a zeroed image of the kind's size and overlays each preset's bytes at its address. A
// later preset overwrites an earlier one where they overlap.
QByteArray presetImage(DeviceType type, std::initializer_list<RegisterPreset> presets)
{
    QByteArray image(simImageSize(type), '\0');
    for (const RegisterPreset &preset : presets) {
        const QByteArray bytes = QByteArray::fromHex(preset.hex);
        image.replace(preset.address, bytes.size(), bytes);
    }
    return image;
}

int simSerialLength(DeviceType type)
{
    return kindOf(type).serialLength;
}

// The defaults are resized to the kind's size, so a longer image is cut. Without a configured
// serial, the rightmost 2*serialLength ID digits are used, padded on the left with '0' when the ID
// is shorter. The app version always goes at address 1. Register overrides are laid on last, so
// they win over the ID, serial and versions.
SimDevice::SimDevice(SimBus *bus, const SimDeviceConfig &config, QByteArray defaults)
    : bus(bus), image(std::move(defaults)), kind(config.type), silent(config.silent)
{
    const SimKind &k = kindOf(kind);
    image.resize(k.imageSize);
    const QString serial = config.serialNumber.isEmpty()
        ? config.id.right(2 * k.serialLength) : config.serialNumber;
    setBytes(k.idAt, Helper::string2ByteArray(config.id));
    setBytes(k.serialAt, Helper::string2ByteArray(serial.rightJustified(2 * k.serialLength, QLatin1Char('0'))));
    if (!config.appVersion.isEmpty())
        setBytes(1, Helper::string2ByteArray(config.appVersion));
    if (k.bootAt >= 0 && !config.bootVersion.isEmpty())
        setBytes(k.bootAt, Helper::string2ByteArray(config.bootVersion));
    for (auto it = config.registers.begin(); it != config.registers.end(); ++it)
        setBytes(it.key(), it.value());
    uptime.start();
}

QString SimDevice::id() const
{
    const SimKind &k = kindOf(kind);
    // The ID is read back from the image, so a write over those bytes changes which frames receive
    // accepts.
    return Helper::byteArray2String(image.mid(k.idAt, FrameFormat::idBytes(k.type)));
}

QString SimDevice::name() const
{
    return QStringLiteral("%1 %2").arg(QLatin1String(kindOf(kind).name), id());
}

QByteArray SimDevice::registers()
{
    refresh();
    return image;
}

// The address filter runs first, so a silent device logs only frames meant for it or scans. When
// handle returns true it has taken the frame, and the kind's read and write codes are not served.
void SimDevice::receive(const HostFrame &frame, SimLink *link)
{
    if (frame.id() != id() && !isScan(frame))
        return;
    if (silent) {
        bus->log(2, QStringLiteral("%1 is silent").arg(name()));
        return;
    }
    if (handle(frame, link))
        return;
    const SimKind &k = kindOf(kind);
    if (frame.code == k.readCode)
        serveRead(frame, link);
    else if (frame.code == k.writeCode)
        serveWrite(frame, link);
    else
        bus->log(2, QStringLiteral("%1 ignores code %2").arg(name()).arg(frame.code, 2, 16, QLatin1Char('0')));
}

bool SimDevice::isScan(const HostFrame &frame) const
{
    // The data size is checked before either word is read.
    return frame.code == kindOf(kind).readCode && frame.data.size() == READ_REQUEST_SIZE
        && wordAt(frame.data, 1) == 0 && wordAt(frame.data, 3) == SCAN_LENGTH;
}

// Refuses a length of 0, more than MAX_READ, or a read past the end of the image. With a node's
// 0x43B (1083) registers, start 1000 with length 83 is served, but length 84 is refused. The reply
// echoes the 5 request bytes before the data.
void SimDevice::serveRead(const HostFrame &frame, SimLink *link)
{
    const int start = wordAt(frame.data, 1);
    const int length = wordAt(frame.data, 3);
    if (frame.data.size() != READ_REQUEST_SIZE || length == 0 || length > MAX_READ
        || start + length > image.size()) {
        refuse(QStringLiteral("read of %1 registers from %2").arg(length).arg(start));
        return;
    }
    refresh();
    reply(link, frame.code, frame.data + image.mid(start, length));
}

void SimDevice::serveWrite(const HostFrame &frame, SimLink *link)
{
    const int start = wordAt(frame.data, 1);
    const int length = wordAt(frame.data, 3);
    // The data must carry exactly length bytes after the 5-byte header, and the span must satisfy
    // contains for at least one writable range. The acknowledgement is sent before written runs,
    // so any restart or upgrade it triggers follows the reply.
    bool allowed = length > 0 && frame.data.size() == READ_REQUEST_SIZE + length;
    bool inside = false;
    for (const RegisterRange &range : kindOf(kind).writable)
        inside = inside || range.contains(start, length);
    if (!allowed || !inside) {
        refuse(QStringLiteral("write of %1 registers at %2").arg(length).arg(start));
        return;
    }
    setBytes(start, frame.data.mid(READ_REQUEST_SIZE));
    reply(link, frame.code, frame.data.left(READ_REQUEST_SIZE));
    written(start, length, link);
}

void SimDevice::begin()
{
}

// Upgrade is tested before restart. A write covering 512 through 0x207 that sets the restart byte
// to 1 and carries a known mode therefore starts a transfer that restart then drops.
void SimDevice::written(int start, int length, SimLink *link)
{
    if (RegisterRange{NOTICE_REGISTER, 1}.meets(start, length))
        beginUpgrade(link);
    if (RegisterRange{RESTART_REGISTER, 1}.meets(start, length) && byteAt(image, RESTART_REGISTER) == 1)
        restart();
}

// An unknown mode is only logged, and the register keeps the written value. Any earlier transfer
// is dropped first, and the link is remembered for the packet requests. Each request carries a
// sequence byte, the packet kind and a big-endian index, so index 300 is sent as 0x01, 0x2C.
void SimDevice::beginUpgrade(SimLink *link)
{
    const unsigned char mode = byteAt(image, NOTICE_REGISTER);
    unsigned char code = 0;
    for (const NoticeMode &notice : NOTICE_MODES) {
        if (notice.type == kind && notice.mode == mode)
            code = notice.code;
    }
    if (code == 0) {
        bus->log(1, QStringLiteral("%1 keeps an upgrade notice of mode %2").arg(name()).arg(mode));
        return;
    }
    dropUpgrade();
    const SimConfig &config = bus->config();
    upgrade = new SimUpgrade(code, config.upgradeRetryMs, config.upgradeRetries, this);
    upgradeLink = link;
    connect(upgrade, &SimUpgrade::request, this, [this](unsigned char packetKind, int index) {
        const QByteArray data = QByteArray(1, char(nextSeq())) + char(packetKind)
            + char(index >> 8) + char(index & 0xFF);
        transmit(buildDeviceFrame(kind, id(), upgrade->code(), data), upgradeLink.data());
    });
    connect(upgrade, &SimUpgrade::completed, this,
            [this](const QByteArray &firmwareImage, const QByteArray &version) {
                upgraded(upgrade->code(), firmwareImage, version);
            });
    connect(upgrade, &SimUpgrade::abandoned, this, [this]() {
        bus->log(1, QStringLiteral("%1 gives up its firmware transfer").arg(name()));
    });
    bus->log(1, QStringLiteral("%1 starts a firmware transfer with code %2").arg(name()).arg(code, 2, 16, QLatin1Char('0')));
    upgrade->begin();
}

// Disconnecting first stops a signal still queued by the old transfer from reaching this device.
// The object is deleted later, from the event loop.
void SimDevice::dropUpgrade()
{
    if (!upgrade)
        return;
    upgrade->disconnect(this);
    upgrade->deleteLater();
    upgrade = nullptr;
}

// Takes only frames carrying the active transfer's code and returns false for anything else.
bool SimDevice::takeUpgradePacket(const HostFrame &frame)
{
    if (!upgrade || frame.code != upgrade->code())
        return false;
    upgrade->take(frame.data);
    return true;
}

void SimDevice::upgraded(unsigned char code, const QByteArray &firmwareImage, const QByteArray &version)
{
    // The version field is a zero byte followed by the version, cut or zero-padded to 3 bytes.
    const QByteArray versionField = QByteArray(1, '\0') + version.leftJustified(3, '\0', true);
    for (const FirmwareRegisters &registers : FIRMWARE_REGISTERS) {
        if (registers.code != code)
            continue;
        image[registers.presentAt] = char(FIRMWARE_PRESENT);
        // The size is in KiB, rounded up and capped at 255: 1025 bytes gives 2, and 300000 bytes
        // gives 255.
        image[registers.sizeAt] = char(qMin(255, (firmwareImage.size() + KIB - 1) / KIB));
        setBytes(registers.versionAt, versionField);
        if (registers.runningAt >= 0)
            setBytes(registers.runningAt, versionField);
    }
    keepFirmware(firmwareImage);
    bus->log(1, QStringLiteral("%1 has received a firmware image of %2 bytes, version %3")
                    .arg(name()).arg(firmwareImage.size()).arg(Helper::byteArray2String(version)));
}

void SimDevice::refresh()
{
}

void SimDevice::restart()
{
    // Clearing the byte lets a later write of 1 trigger another restart.
    setBytes(RESTART_REGISTER, QByteArray(1, '\0'));
    dropUpgrade();
    uptime.restart();
    bus->log(1, QStringLiteral("%1 restarts").arg(name()));
}

void SimDevice::reply(SimLink *link, unsigned char code, const QByteArray &data)
{
    transmit(buildDeviceFrame(kind, id(), code, data), link);
}

void SimDevice::transmit(const QByteArray &frame, SimLink *via)
{
    bus->transmit(this, frame, via);
}

void SimDevice::refuse(const QString &what)
{
    bus->log(1, QStringLiteral("%1 refuses the %2").arg(name(), what));
}

unsigned char SimDevice::nextSeq()
{
    // Sequence numbers wrap to 0 after 31.
    seqCounter = (seqCounter + 1) % SEQ_CYCLE;
    return seqCounter;
}

void SimDevice::setBytes(int address, const QByteArray &bytes)
{
    // A write that would reach past the image end is dropped whole, so the image never changes
    // size.
    if (address >= 0 && address + bytes.size() <= image.size())
        image.replace(address, bytes.size(), bytes);
}

void SimDevice::keepFirmware(const QByteArray &firmwareImage)
{
    // Only the most recent image is kept.
    lastFirmware = firmwareImage;
}
