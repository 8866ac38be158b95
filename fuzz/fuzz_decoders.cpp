// Every decoder of device blocks, frames and register pages, fed whatever a
// peer might send.
//
// Input: a selector byte (which decoder), a 32-bit big-endian number (start
// register, function code and layout, or options, as the decoder needs),
// then the block. Besides not crashing, each decoder keeps the promises its
// callers build on: what was read is written back unchanged, texts that
// stand for fields have their shape, wrappers agree with what they wrap.

#include <QStringList>

#include <iterator>

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/nodeinfo.h"
#include "core/device/station.h"
#include "fuzzsupport.h"

namespace {

struct Input {
    quint32 number = 0;
    QByteArray block;
};

QByteArray withByte(QByteArray bytes, int index, unsigned char value)
{
    bytes[index] = static_cast<char>(value);
    return bytes;
}

bool isUpperHex(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// ---- parameter and status blocks --------------------------------------

const int NODE_BLOCK = 116;

void nodeConfig(const Input &in)
{
    Node node;
    QByteArray block = in.block;
    const QString text = node.parseConfig(block);
    if (block.size() < NODE_BLOCK) {
        FUZZ_EXPECT(text.isEmpty() && node.config.isEmpty());
        return;
    }
    FUZZ_EXPECT(isUpperHex(node.id, 6) && isUpperHex(node.stationId, 4));
    // Offsets 8 and 9 are always written as 0; everything else comes back.
    const QByteArray foreHalf = QByteArray(2, '\0') + block.mid(10, 20);
    const QByteArray tail = block.mid(30, 55);
    const QByteArray expected[] = {foreHalf, tail, foreHalf + tail};
    for (int mode = 0; mode < 3; ++mode) {
        node.writeMode = mode;
        FUZZ_EXPECT(node.buildConfigCmd() == expected[mode]);
    }
}

void nodeStatus(const Input &in)
{
    Node node;
    QByteArray block = in.block;
    FUZZ_EXPECT(!node.parseStatus(block).isEmpty());
    FUZZ_EXPECT(node.voltage == byteAt(block, 9) / 10.0);
}

// Registers 12 to 83 as the station writes them back after reading `block`.
QByteArray stationWriteBack(const QByteArray &block)
{
    QByteArray expected = block.mid(12, 72);
    const struct {
        int reg;
        unsigned char value;
    } fixed[] = {{12, 0x00}, {24, 0x00}, {55, 0x01}, {58, 0xFF}, {59, 0xFF}, {69, 0xFF}};
    for (const auto &entry : fixed)
        expected = withByte(expected, entry.reg - 12, entry.value);
    return expected;
}

void stationConfig(const Input &in)
{
    Station station;
    QByteArray block = in.block;
    FUZZ_EXPECT(!station.parseConfig(block).isEmpty());
    FUZZ_EXPECT(isUpperHex(station.id, qMin(4, 2 * qMax(0, block.size() - 10))));
    if (block.size() > 83)
        FUZZ_EXPECT(station.buildConfigCmd() == stationWriteBack(block));
}

void stationStatus(const Input &in)
{
    Station station;
    // Bit 0 of the number makes the station a 4G one.
    station.appVersion = (in.number & 1) ? QStringLiteral("010220") : QStringLiteral("010210");
    QByteArray block = in.block;
    const QString text = station.parseStatus(block);
    FUZZ_EXPECT(text.isEmpty() == (block.size() < 20));
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

void stationApn(const Input &in)
{
    Station station;
    const QString text = station.parseApn(in.block);
    // The password is never shown as it is.
    const QString shown = station.apnPassword.isEmpty() ? QString() : QStringLiteral("******");
    FUZZ_EXPECT(text.endsWith(QStringLiteral("\n    密码：") + shown));
    FUZZ_EXPECT(station.subStationIdList.size() == 6);
    for (const QString &id : qAsConst(station.subStationIdList))
        FUZZ_EXPECT(isUpperHex(id, 4));
    const QByteArray written = station.buildApnCmd();
    const QStringList texts = {station.apnName, station.apnUser, station.apnPassword};
    const int textBytes = station.apnName.size() + station.apnUser.size() + station.apnPassword.size();
    if (!isAscii(texts.join(QString())) || textBytes > 57)
        return;
    // Whatever fits the block reads back as it was read.
    FUZZ_EXPECT(written.size() == 76);
    Station again;
    again.parseApn(written);
    FUZZ_EXPECT(again.subStationIdList == station.subStationIdList);
    FUZZ_EXPECT(again.apnEnable == station.apnEnable);
    FUZZ_EXPECT(again.apnName == station.apnName && again.apnUser == station.apnUser
                && again.apnPassword == station.apnPassword);
}

const int DTU_WRITTEN_END = 28;

void dtuConfig(const Input &in)
{
    Dtu dtu;
    QByteArray block = in.block;
    dtu.parseConfig(block);
    const QByteArray written = dtu.buildConfigCmd();
    FUZZ_EXPECT(written.size() == 20);
    // A block cut inside the settings reads its numbers from the bytes
    // present; a whole one is carried to the write unchanged.
    if (block.size() < DTU_WRITTEN_END)
        return;
    const char unused = char(0xFF);
    QByteArray expected = block.mid(12, 5);
    expected += unused;
    expected += block.at(18);
    expected += unused;
    for (int reg = 20; reg <= 22; ++reg)
        expected += char(byteAt(block, reg) | 0x80);
    expected += unused;
    expected += block.mid(24, 4);
    expected += QByteArray(4, unused);
    FUZZ_EXPECT(written == expected);
}

void dtuStatus(const Input &in)
{
    Dtu dtu;
    QByteArray block = in.block;
    FUZZ_EXPECT(dtu.parseStatus(block).count(QLatin1Char('\n')) == 4);
}

// ---- frames -----------------------------------------------------------

// Function code in the low byte of the number; bit 8 asks for the long layout.
FrameStruct frameOf(const Input &in, DeviceType type)
{
    FrameStruct frame;
    frame.type = type;
    frame.code = static_cast<unsigned char>(in.number & 0xFF);
    frame.longFormat = in.number & 0x100;
    frame.id = type == DEVICE_STATION && frame.longFormat ? QStringLiteral("1234") : QStringLiteral("0A1B2C");
    frame.data = in.block;
    return frame;
}

void checkHeaderFields(const FrameAnalysis &record, const FrameStruct &frame)
{
    const unsigned char first = byteAt(frame.data, 0);
    FUZZ_EXPECT(record.seq == (first & 0x1F) && record.resendSeq == (first >> 5));
    FUZZ_EXPECT(record.code == QStringLiteral("%1").arg(frame.code, 2, 16, QLatin1Char('0')).toUpper());
    FUZZ_EXPECT(record.name == ProtocolParser::parseFunctionCode(frame.code));
    FUZZ_EXPECT(!record.summary.isEmpty());
}

void nodeFrame(const Input &in)
{
    Node node;
    const FrameStruct frame = frameOf(in, DEVICE_NODE);
    const FrameAnalysis record = node.analysisFrame(frame);
    checkHeaderFields(record, frame);
    FUZZ_EXPECT(record.position == -1 || (record.position >= 1 && record.position <= 256));
    FUZZ_EXPECT(node.workType >= 0 && node.workType <= 15);
}

void stationFrame(const Input &in)
{
    Station station;
    const FrameStruct frame = frameOf(in, DEVICE_STATION);
    const FrameAnalysis record = station.analysisFrame(frame);
    checkHeaderFields(record, frame);
    FUZZ_EXPECT(station.appVersion.isEmpty() || isUpperHex(station.appVersion, 6));
}

// ---- register pages ---------------------------------------------------

QByteArray cacheReply(int start, const QByteArray &registers)
{
    return QByteArray(1, '\0') + Helper::uint2ByteArray(static_cast<unsigned>(start), 2)
           + Helper::uint2ByteArray(static_cast<unsigned>(registers.size()), 2) + registers;
}

void nodePage(const Input &in)
{
    const int start = static_cast<qint32>(in.number);
    const QString text = Node::displayCache(start, in.block);
    // A node's whole-reply view shows the same fields from register 0x70 on.
    if (start >= 0x70 && start <= 0xFFFF && in.block.size() <= 0xFFFF)
        FUZZ_EXPECT(Device::displayCache(DEVICE_NODE, cacheReply(start, in.block)) == text);
}

void stationPage(const Input &in)
{
    const int start = static_cast<qint32>(in.number);
    const QString text = Station::displayCache(start, in.block);
    if (start >= 0 && start <= 0xFFFF && in.block.size() <= 0xFFFF)
        FUZZ_EXPECT(Device::displayCache(DEVICE_STATION, cacheReply(start, in.block)) == text);
}

void wholeReply(const Input &in)
{
    // Any device type, the unknown 0 included.
    const auto type = static_cast<DeviceType>(in.number & 0x03);
    const QString text = Device::displayCache(type, in.block);
    const int count = static_cast<int>(Helper::byteArray2Uint(in.block.mid(3, 2)));
    if (in.block.size() - 5 != count)
        FUZZ_EXPECT(text == QStringLiteral("\n数据帧不完整"));
}

// ---- node list and firmware names -------------------------------------

void nodeList(const Input &in)
{
    const NodeInfo record(in.block);
    FUZZ_EXPECT(record.getId() == Helper::byteArray2String(in.block.left(3)));
    FUZZ_EXPECT(record.isEnd() == (in.block.size() >= 17 && in.block.left(17).count('\0') == 17));
    FUZZ_EXPECT(record.getPosition().size() == 3 && record.getHeartbeat().size() >= 6);
    const NodeInfo other(in.block.mid(static_cast<int>(in.number % 21)));
    FUZZ_EXPECT(!(record < record));
    FUZZ_EXPECT(!(record < other && other < record));
}

void firmwareName(const Input &in)
{
    const QString name = QString::fromUtf8(in.block);
    const QString version = Device::parseFirmwareVersion(name);
    FUZZ_EXPECT(version.isEmpty() || version.size() == 6);
    const int kind = Device::parseFirmwareType(name);
    FUZZ_EXPECT(kind >= 0 && kind <= 2);
    const int device = Device::parseFirmwareDevice(name);
    FUZZ_EXPECT(device >= 0 && device <= 3);
    const auto type = static_cast<DeviceType>(in.number & 0x03);
    const bool knownType = type != 0;
    FUZZ_EXPECT(Device::parseFirmwareUse(type, name).isEmpty() == (name.size() != 6 || !knownType));
}

using Decoder = void (*)(const Input &);

const Decoder DECODERS[] = {
    nodeConfig, nodeStatus, stationConfig, stationStatus, stationApn, dtuConfig, dtuStatus,
    nodeFrame, stationFrame, nodePage, stationPage, wholeReply, nodeList, firmwareName,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    Input in;
    in.number = Helper::byteArray2Uint(bytes.mid(1, 4));
    in.block = bytes.mid(5);
    DECODERS[data[0] % std::size(DECODERS)](in);
    return 0;
}
