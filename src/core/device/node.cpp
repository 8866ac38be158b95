/*
 * Turns a node's raw bytes into display text, and turns its members back into a write command.
 * parseConfig stores a parameter block in the Node members and in config. buildConfigCmd later
 * rebuilds the writable range from those members plus bytes copied out of config, so a read must
 * come before a write. Frames the node sends on its own go from analysisFrame to decodeByCode,
 * which runs each FRAME_RULES decoder whose code and length range fit. Decoders add to a shared
 * FrameDecoding and may update the node's voltage or work type. displayCache prints register pages
 * through the NODE_REGISTERS table.
 */
#include "core/device/node.h"

#include <iterator>

#include "core/common/helper.h"
#include "core/common/options.h"
#include "core/device/blockreader.h"
#include "core/protocol/functioncode.h"

using namespace BlockReader;

namespace {

// Offsets and sizes within the parameter and status blocks. A parameter block needs 116 bytes to
// be parsed. The unmodelled tail is the 55 bytes at offsets 30..84. Offset 40 of a status block
// holds the calibration flags.
const int PARAMETER_BLOCK_MIN = 116;
const int CONFIG_TAIL_OFFSET = 30;
const int CONFIG_TAIL_LENGTH = 55;
const int CALIBRATION_FLAGS = 40;

QString carText(bool present)
{
    return present ? QStringLiteral("有车") : QStringLiteral("无车");
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

QString antennaText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("弹簧天线1类");
    case 2: return QStringLiteral("圆盘天线1类-宇飞信");
    case 3: return QStringLiteral("圆盘天线2类-台湾");
    case 4: return QStringLiteral("其它1");
    default: return QStringLiteral("其它版本");
    }
}

QString shellText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("POM+玻纤");
    case 2: return QStringLiteral("纯ABS");
    case 3: return QStringLiteral("ABS+玻纤");
    case 4: return QStringLiteral("其它1");
    default: return QStringLiteral("其它版本");
    }
}

QString pcbText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("KT_NODE_V0.9.8.8");
    case 2: return QStringLiteral("KT_NODE_V1.0.0.X");
    case 3:
    case 4: return QStringLiteral("其它1");
    default: return QStringLiteral("其它版本");
    }
}

// The mask keeps the index within the four entries, whatever value the caller passes.
QString radio433Variant(int variant)
{
    static const char *const variants[] = {"（动/静态通用）地磁", "（静态专用）地磁 + 微波", "（动态专用）地磁", "未知"};
    return QString::fromUtf8(variants[variant & 3]);
}

// Reads the high nibble as the radio kind and bits 2..3 as the sensor variant. For example 0x5B
// has kind 5 and variant 2; since kind 5 names only variant 1, it gives the kind followed by the
// unknown text. A high nibble other than 4, 5 or 6 gives only the unknown text.
QString hardwareKindText(unsigned char value)
{
    const int variant = (value >> 2) & 3;
    const QString unknown = QStringLiteral("未知");
    const QString kind = QStringLiteral("【%1】");
    switch (value >> 4) {
    case 4:
        return kind.arg(QStringLiteral("无线433")) + radio433Variant(variant);
    case 5:
        return kind.arg(QStringLiteral("NB-IoT")) + (variant == 1 ? radio433Variant(1) : unknown);
    case 6:
        return kind.arg(QStringLiteral("无线云锁")) + ((value & 0x0C) == 0 ? QStringLiteral("第一代") : unknown);
    default:
        return unknown;
    }
}

// ---- Status block ----

QString magneticTable(const QByteArray &block)
{
    // Each row starts a new line and right-aligns every cell in 10 characters, so the header row
    // and the three value rows line up in columns.
    auto row = [](const QStringList &cells) {
        QString line = QStringLiteral("\n");
        for (const QString &cell : cells)
            line += cell.rightJustified(10);
        return line;
    };
    // Reads three signed 16-bit values at offset, offset+2 and offset+4 as the X, Y and Z cells.
    // The rows use offsets 10, 16 and 22, so together they cover bytes 10..27 of the status block.
    auto valuesRow = [&block, &row](const QString &title, int offset) {
        return row({title, QString::number(int16At(block, offset)), QString::number(int16At(block, offset + 2)),
                    QString::number(int16At(block, offset + 4))});
    };
    return row({QString(), QStringLiteral("X轴"), QStringLiteral("Y轴"), QStringLiteral("Z轴")})
           + valuesRow(QStringLiteral("磁感实时值"), 10) + valuesRow(QStringLiteral("第一基准值"), 16)
           + valuesRow(QStringLiteral("第二基准值"), 22);
}

// Appends one line per set bit among bits 0..5, in bit order; higher bits are ignored. For example
// flags 0x05 give the first and third lines.
QString calibrationLines(unsigned char flags)
{
    static const char *const lines[] = {
        "\n第1基准值重新校准中",   "\n第2基准值重新校准中",           "\n第1基准值重新校准完毕",
        "\n第2基准值重新校准完毕", "\n过车数量误判导致基准值重新校准", "\n停车超时误判导致基准值重新校准",
    };
    QString text;
    for (int bit = 0; bit < int(std::size(lines)); ++bit) {
        if ((flags >> bit) & 1)
            text += QString::fromUtf8(lines[bit]);
    }
    return text;
}

// Reads a 4-byte unsigned duration and formats it with Helper::displayTimeLength. It is used for
// the running time at offset 0 and the lost time at offset 32.
QString timeLengthAt(const QByteArray &block, int offset)
{
    return Helper::displayTimeLength(static_cast<int>(uintAt(block, offset, 4)));
}

// ---- Frames a node sends on its own ----

struct FrameDecoding {
    // Lines appended to the frame's detail text.
    QString detail;
    // Words appended to the one-line summary.
    QString summary;
    // Set by positionLine to the 1-based position. It stays -1 when no decoder reports one, which
    // keeps analysisFrame from adding a position to the summary.
    int position = -1;
};

using FrameDecoder = void (*)(Node &node, const QByteArray &data, FrameDecoding &out);

// Declared ahead so decodeDelayedPassingDetails can dispatch back through the rule table.
void decodeByCode(Node &node, unsigned char code, const QByteArray &data, FrameDecoding &out);

// The value of the byte plus 1: the 1-based parking space or channel.
QString positionLine(const QString &label, const QByteArray &data, int index, FrameDecoding &out)
{
    // Recording the position is a side effect that analysisFrame relies on, since it copies the
    // value into the FrameAnalysis. A byte of 0 gives position 1, and 255 gives 256.
    out.position = byteAt(data, index) + 1;
    return label.arg(out.position);
}

QString tenthsOfSecondText(const QByteArray &data, int offset, int width)
{
    // The raw value is in tenths of a second, so 25 becomes 2.5 before formatting.
    return decimalText(uintAt(data, offset, width) / 10.0);
}

void decodeStaticParking(Node &, const QByteArray &data, FrameDecoding &out)
{
    // Bit 0 of byte 5 is the occupancy. The delay is 3 bytes at offset 2 and the position byte is
    // at offset 8, so the rule's minimum of 9 data bytes covers offsets 0..8.
    const QString state = carText(bitAt(data, 5, 0));
    out.detail += QStringLiteral("\n      延时%1秒").arg(tenthsOfSecondText(data, 2, 3));
    out.detail += QStringLiteral("\n      车位状态: %1").arg(state);
    out.detail += positionLine(QStringLiteral("\n      位置: %1"), data, 8, out);
    out.summary += QStringLiteral(" %1").arg(state);
}

void decodePeriodicCount(Node &, const QByteArray &data, FrameDecoding &out)
{
    // Layout: delay at 1..4, position code at 6, period at 7..8, count at 9..10, and mean
    // occupancy at 11..12 in 10 ms units (raw 25 prints 250). The rule's minimum of 13 bytes
    // covers offset 12. The position code is printed but not recorded in out.position.
    out.detail += QStringLiteral("\n      延时%1秒").arg(tenthsOfSecondText(data, 1, 4));
    out.detail += QStringLiteral("\n      位置码：%1").arg(byteAt(data, 6) + 1);
    out.detail += QStringLiteral("\n      发送周期(秒): %1").arg(uintAt(data, 7, 2));
    out.detail += QStringLiteral("\n      数量(辆): %1").arg(uintAt(data, 9, 2));
    out.detail += QStringLiteral("\n      平均占道时长(毫秒): %1").arg(uintAt(data, 11, 2) * 10);
}

void decodePassingDetails(Node &, const QByteArray &data, FrameDecoding &out)
{
    // Both durations arrive in 10 ms units, so raw 30 becomes 300 ms.
    const unsigned int occupancy = uintAt(data, 3, 2) * 10;
    const unsigned int gap = uintAt(data, 5, 2) * 10;
    out.detail += positionLine(QStringLiteral("\n      转接板通道: %1"), data, 2, out);
    out.detail += QStringLiteral("\n      占道时长(毫秒): %1").arg(occupancy);
    out.detail += QStringLiteral("\n      车头尾时距(毫秒): %1").arg(gap);
    // Picks the summary word. Both durations zero means no car; an occupancy with a zero gap means
    // a car staying; any nonzero gap means a car passing. For example occupancy 300 ms with gap 0
    // gives the staying case.
    if (occupancy == 0 && gap == 0)
        out.summary += QStringLiteral(" 无车");
    else if (gap == 0)
        out.summary += QStringLiteral(" 有车停留");
    else
        out.summary += QStringLiteral(" 过车");
}

// Passing details with the node's resend delay put in front of them.
void decodeDelayedPassingDetails(Node &node, const QByteArray &data, FrameDecoding &out)
{
    // Byte 1 is the resend delay in 50 ms steps, so 4 prints 200.
    out.detail += QStringLiteral("\n      节点重发延时(毫秒): %1").arg(byteAt(data, 1) * 50);
    // Removing byte 1 shifts the rest into the plain passing-details layout. The shortened copy is
    // then checked against that rule's minimum of 7 bytes, so a frame with fewer than 8 data bytes
    // gets only the delay line. The delayed rule itself accepts any length.
    QByteArray shifted = data;
    shifted.remove(1, 1);
    decodeByCode(node, FunctionCode::NODE_PASSING_DETAILS, shifted, out);
}

void decodeTimeRequest(Node &, const QByteArray &data, FrameDecoding &out)
{
    out.detail += positionLine(QStringLiteral("\n      位置: %1"), data, 2, out);
}

// Bits 0..4 each name a fault from NODE_FAULTS, joined with full-width semicolons; a byte with
// none of them set gives the none text. Bits 5..7 of the same byte are read by heartbeatTypeText.
QString faultText(unsigned char flags)
{
    QString text;
    for (int bit = 0; bit < 5; ++bit) {
        if ((flags >> bit) & 1)
            text += QStringLiteral("%1；").arg(NODE_FAULTS.value(bit));
    }
    return text.isEmpty() ? QStringLiteral("无") : text;
}

QString heartbeatTypeText(unsigned char flags)
{
    // Bit 7 picks a shaken or a normal heartbeat. Bits 5 and 6 each add a backup-server note, so
    // 0xE0 yields all three parts.
    QString text = (flags & 0x80) ? QStringLiteral("晃动心跳；") : QStringLiteral("正常心跳；");
    if (flags & 0x20)
        text += QStringLiteral("发往备用服务器0心跳；");
    if (flags & 0x40)
        text += QStringLiteral("发往备用服务器1心跳；");
    return text;
}

// Reached only for heartbeats of 17 to 19 data bytes, given the rule's upper bound of 19. Layout:
// PCI at 4, the fault and heartbeat-type byte at 11, signal at 12, battery at 13, occupancy in bit
// 0 of 14, SNR at 15 and RSRQ at 16.
void decodeNbIotHeartbeat(const QByteArray &data, FrameDecoding &out)
{
    const QString state = carText(bitAt(data, 14, 0));
    out.detail += QStringLiteral("\n      NB通信基站PCI号码: %1").arg(byteAt(data, 4));
    out.detail += QStringLiteral("\n      异常状态: %1").arg(faultText(byteAt(data, 11)));
    out.detail += QStringLiteral("\n      心跳类型: %1").arg(heartbeatTypeText(byteAt(data, 11)));
    out.detail += QStringLiteral("\n      信号强度(0~99): %1").arg(byteAt(data, 12));
    out.detail += QStringLiteral("\n      电量百分比(0~100): %1%").arg(byteAt(data, 13));
    out.detail += QStringLiteral("\n      车位状态: %1").arg(state);
    // SNR and RSRQ are reinterpreted as signed bytes, so 0xF6 prints -10.
    out.detail += QStringLiteral("\n      信噪比SNR: %1").arg(static_cast<qint8>(byteAt(data, 15)));
    out.detail += QStringLiteral("\n      信号接收质量RSRQ: %1").arg(static_cast<qint8>(byteAt(data, 16)));
    out.summary += QStringLiteral(" %1").arg(state);
}

void decodeHeartbeat(Node &node, const QByteArray &data, FrameDecoding &out)
{
    // getVoltage also stores the value in node.voltage, so every decoded heartbeat updates the
    // node's last voltage.
    const QString volts = decimalText(node.getVoltage(byteAt(data, 1)));
    out.detail += QStringLiteral("\n      电压: %1 V").arg(volts);
    out.detail += positionLine(QStringLiteral("\n      位置: %1"), data, 3, out);
    // The magnetic X, Y and Z values are signed 16-bit values at offsets 5, 7 and 9, each
    // left-aligned in 5 characters.
    out.detail += QStringLiteral("\n      X轴: %1  Y轴: %2  Z轴: %3")
                      .arg(QString::number(int16At(data, 5)).leftJustified(5),
                           QString::number(int16At(data, 7)).leftJustified(5),
                           QString::number(int16At(data, 9)).leftJustified(5));
    out.summary += QStringLiteral(" 电压:%1V").arg(volts);
    // NB-IoT nodes append their radio and battery report.
    if (data.size() > 16)
        decodeNbIotHeartbeat(data, out);
}

void decodeDataReport(Node &, const QByteArray &data, FrameDecoding &out)
{
    out.detail += QStringLiteral("\n      发送延时（秒）: %1").arg(tenthsOfSecondText(data, 1, 4));
}

void decodeSelfReport(Node &node, const QByteArray &data, FrameDecoding &out)
{
    // Storing the low nibble in node.workType changes the value that buildConfigCmd later writes
    // back.
    node.workType = byteAt(data, 1) & 0x0F;
    out.detail += QStringLiteral("\n      工作类型: %1").arg(Helper::getItem(NODE_WORK_TYPES, node.workType));
    out.detail += QStringLiteral("\n      运行基站ID：%1").arg(hexAt(data, 2, 2));
    out.detail += QStringLiteral("\n      载波频率（KHz）: %1").arg(uintAt(data, 4, 3));
    out.detail += QStringLiteral("\n      空中速率（bps）: %1").arg(Helper::getItem(AIR_RATES, byteAt(data, 7)));
    out.detail += positionLine(QStringLiteral("\n      位置: %1"), data, 9, out);
    out.detail += QStringLiteral("\n      功能固件版本: ") + hexAt(data, 11, 3);
    out.detail += QStringLiteral("\n      硬件类型: ") + Node::parseHardware(byteAt(data, 13));
    // Newer firmware adds its boot version, server address and clock.
    if (data.size() > 29) {
        // Offsets: boot version at 15..17, port at 18..19, IPv4 address at 20..23, signal at 24,
        // and UTC value at 26..29. The size test above guarantees these 30 bytes.
        out.detail += QStringLiteral("\n      启动固件版本: ") + hexAt(data, 15, 3);
        out.detail += QStringLiteral("\n      应用服务器IP/PORT: %1:%2")
                          .arg(Helper::byteArray2Ip(data.mid(20, 4)), QString::number(uintAt(data, 18, 2)));
        out.detail += QStringLiteral("\n      信号强度（0~99）: ") + QString::number(byteAt(data, 24));
        out.detail += QStringLiteral("\n      UTC时间: %1").arg(Helper::utc2String(uintAt(data, 26, 4)));
    }
}

// One row per function code. A decoder runs only when the frame's data length lies within
// minDataBytes..maxDataBytes, both bounds inclusive.
struct FrameRule {
    unsigned char code;
    int minDataBytes;
    int maxDataBytes;
    FrameDecoder decode;
};

// Upper bound used where a rule sets no length limit.
const int ANY_LENGTH = 0xFFFF;

const FrameRule FRAME_RULES[] = {
    {FunctionCode::NODE_STATIC_PARKING, 9, ANY_LENGTH, decodeStaticParking},
    {FunctionCode::NODE_PERIODIC_COUNT, 13, ANY_LENGTH, decodePeriodicCount},
    {FunctionCode::NODE_PASSING_DETAILS, 7, ANY_LENGTH, decodePassingDetails},
    {FunctionCode::NODE_PASSING_DETAILS_DELAYED, 0, ANY_LENGTH, decodeDelayedPassingDetails},
    {FunctionCode::NODE_TIME, 3, ANY_LENGTH, decodeTimeRequest},
    {FunctionCode::NODE_HEARTBEAT, 11, 19, decodeHeartbeat},
    {FunctionCode::NODE_DATA, 10, ANY_LENGTH, decodeDataReport},
    {FunctionCode::NODE_LOGIN, 14, ANY_LENGTH, decodeSelfReport},
};

// Runs every matching rule in table order, not just the first. A code without a rule, or a length
// out of range, leaves out untouched.
void decodeByCode(Node &node, unsigned char code, const QByteArray &data, FrameDecoding &out)
{
    for (const FrameRule &rule : FRAME_RULES) {
        if (rule.code == code && data.size() >= rule.minDataBytes && data.size() <= rule.maxDataBytes)
            rule.decode(node, data, out);
    }
}

// ---- Register pages ----

enum RegisterKind { REGISTER_HEX, REGISTER_UNSIGNED, REGISTER_SIGNED, REGISTER_PRESENT, REGISTER_FREQUENCY_STATE };

// address is the register number of the field's first byte, and width is its length in bytes.
struct RegisterField {
    int address;
    int width;
    const char *label;
    RegisterKind kind;
};

// Ordered by address, which is also the order in which displayCache prints the lines.
const RegisterField NODE_REGISTERS[] = {
    {0x001, 3, "\n节点功能固件版本：%1", REGISTER_HEX},
    {0x070, 4, "\n节点启动固件版本号（代码自动检测）：%1", REGISTER_HEX},
    {0x074, 1, "\n节点启动固件存在：%1", REGISTER_PRESENT},
    {0x075, 1, "\n节点启动固件大小(单位:KB)：%1", REGISTER_UNSIGNED},
    {0x076, 4, "\n节点启动固件版本号（前端接收到的标识）：%1", REGISTER_HEX},
    {0x07A, 1, "\n节点功能固件存在：%1", REGISTER_PRESENT},
    {0x07B, 1, "\n节点功能固件大小(单位:KB)：%1", REGISTER_UNSIGNED},
    {0x07C, 4, "\n节点功能固件版本号（前端接收到的标识）：%1", REGISTER_HEX},
    {0x080, 2, "\nX轴初始基准值：%1", REGISTER_SIGNED},
    {0x082, 2, "\nY轴初始基准值：%1", REGISTER_SIGNED},
    {0x084, 2, "\nZ轴初始基准值：%1", REGISTER_SIGNED},
    {0x086, 2, "\nX轴第二基准值：%1", REGISTER_SIGNED},
    {0x088, 2, "\nY轴第二基准值：%1", REGISTER_SIGNED},
    {0x08A, 2, "\nZ轴第二基准值：%1", REGISTER_SIGNED},
    {0x202, 2, "\n节点（无线）唤醒剩余时间(单位:秒)：%1", REGISTER_UNSIGNED},
    {0x204, 2, "\n节点（无线/MCU）休眠剩余时间(单位:秒)：%1", REGISTER_UNSIGNED},
    {0x208, 3, "\n在线升级载波频率：%1", REGISTER_UNSIGNED},
    {0x20C, 3, "\n运行基站第0路无线载波频率：%1", REGISTER_UNSIGNED},
    {0x210, 3, "\n运行基站第1路无线载波频率：%1", REGISTER_UNSIGNED},
    {0x434, 3, "\n当前运行频点 载波频率：%1", REGISTER_UNSIGNED},
    {0x438, 1, "\n数据包序号：0~31循环：%1", REGISTER_UNSIGNED},
    {0x439, 1, "\n重发数据包序号：0 ~ 7不循环：%1", REGISTER_UNSIGNED},
    {0x43A, 1, "\n当前频点状态：%1", REGISTER_FREQUENCY_STATE},
};

QString frequencyStateText(unsigned char state)
{
    switch (state) {
    case 1: return QStringLiteral("设置的运行频点");
    case 2: return QStringLiteral("跳频的第0路频点");
    case 3: return QStringLiteral("跳频的第1路频点");
    default: return QStringLiteral("数据错误");
    }
}

// offset is the field's index within the page bytes. Signed fields always read 2 bytes, which
// matches the width of every signed entry. A present flag reads yes only when the high nibble is
// 8: 0x85 gives yes, while 0x05 or 0x95 gives no.
QString registerValue(const RegisterField &field, const QByteArray &bytes, int offset)
{
    switch (field.kind) {
    case REGISTER_HEX: return hexAt(bytes, offset, field.width);
    case REGISTER_UNSIGNED: return QString::number(uintAt(bytes, offset, field.width));
    case REGISTER_SIGNED: return QString::number(int16At(bytes, offset));
    case REGISTER_PRESENT: return yesNo((byteAt(bytes, offset) & 0xF0) == 0x80);
    case REGISTER_FREQUENCY_STATE: return frequencyStateText(byteAt(bytes, offset));
    }
    // Reached only for a kind outside the enumeration.
    return QString();
}

} // namespace

Node::Node() = default;

DeviceType Node::getType()
{
    return DEVICE_NODE;
}

// The low two bits of the byte choose the flash-size suffix, which is appended after the kind
// text.
QString Node::parseHardware(unsigned char value)
{
    static const char *const flashSizes[] = {"（≤64K）", "（128K）", "（256K）", "（>256K）"};
    return hardwareKindText(value) + QString::fromUtf8(flashSizes[value & 3]);
}

double Node::getVoltage(int raw)
{
    // Raw 36 becomes 3.6 V. The value is kept so the last reading from a heartbeat or a status
    // block stays available.
    voltage = raw / 10.0;
    return voltage;
}

QString Node::parseConfig(QByteArray &block)
{
    // A short block returns before any member is touched, so an earlier read stays intact.
    if (block.size() < PARAMETER_BLOCK_MIN)
        return QString();
    // buildConfigCmd copies config and configTail back unchanged, so they come from the same read
    // as the decoded members.
    config = block;
    configTail = block.mid(CONFIG_TAIL_OFFSET, CONFIG_TAIL_LENGTH);
    id = hexAt(block, 5, 3);
    serialNumber = hexAt(block, 109, 3);
    appVersion = hexAt(block, 1, 3);
    bootVersion = hexAt(block, 113, 3);
    stationId = hexAt(block, 10, 2);
    frequency = static_cast<int>(uintAt(block, 12, 4));
    airRate = byteAt(block, 16);
    workType = byteAt(block, 24) & 0x0F;
    workSubType = byteAt(block, 24) >> 4;
    optionFlags = byteAt(block, 26);
    // Stored 1-based, so raw 0..255 becomes 1..256; buildConfigCmd subtracts the 1 again.
    channel = byteAt(block, 27) + 1;
    heartbeat = static_cast<int>(uintAt(block, 28, 2));

    // The low nibble is the antenna type and the high nibble the shell material.
    const unsigned char antennaAndShell = byteAt(block, 4);
    QString text = QStringLiteral("节点ID：0x") + id;
    text += QStringLiteral("\n节点序列号：0x") + serialNumber;
    text += QStringLiteral("\n功能固件版本号: ") + appVersion;
    text += QStringLiteral("\n启动固件版本号: ") + bootVersion;
    text += QStringLiteral("\n硬件类型：") + parseHardware(byteAt(block, 3));
    text += QStringLiteral("\n节点天线类型：") + antennaText(antennaAndShell & 0x0F);
    text += QStringLiteral("\n节点壳子材料：") + shellText(antennaAndShell >> 4);
    text += QStringLiteral("\nPCB版本号：") + pcbText(byteAt(block, 8) & 0x0F);
    text += QStringLiteral("\n运行基站ID：0x") + stationId;
    text += QStringLiteral("\n载波频率(KHz): %1").arg(static_cast<quint32>(frequency));
    text += QStringLiteral("\n无线空中速率(bps): %1").arg(Helper::getItem(AIR_RATES, airRate));
    text += QStringLiteral("\n工作类型: %1").arg(Helper::getItem(NODE_WORK_TYPES, workType));
    const bool camera = optionFlags & 0x40;
    // Work type 1 shows the parking-space view. Any other type shows speed and camera, then their
    // channel taken from bits 0..4 of optionFlags plus 1, then the adapter-board channel.
    if (workType == 1) {
        text += QStringLiteral("\n摄像头抓拍: %1").arg(yesNo(camera));
        text += QStringLiteral("\n车位号: %1").arg(channel);
    } else {
        text += QStringLiteral("\n计算速度: %1").arg(yesNo(optionFlags & 0x80));
        text += QStringLiteral("\n摄像头抓拍: %1").arg(yesNo(camera));
        text += QStringLiteral("\n(计算速度或者抓拍)通道号：%1").arg((optionFlags & 0x1F) + 1);
        text += QStringLiteral("\n转接板通道号：%1").arg(channel);
    }
    text += QStringLiteral("\n心跳周期(秒): %1").arg(heartbeat);
    return text;
}

QByteArray Node::buildConfigCmd()
{
    Q_ASSERT(stationId.length() == 4);
    // Rebuilds offsets 8..29 in order. That is two zero bytes for 8..9, station ID at 10..11,
    // frequency at 12..15 and air rate at 16. Next come the unmodelled bytes 17..23 copied from
    // config, the work byte at 24 with the subtype in its high nibble, and byte 25 from config.
    // Last come flags at 26, channel minus 1 at 27 and heartbeat at 28..29. Channel 256 is sent as
    // 255.
    QByteArray foreHalfTail(2, '\0');
    foreHalfTail += Helper::string2ByteArray(stationId);
    foreHalfTail += Helper::uint2ByteArray(static_cast<unsigned int>(frequency), 4);
    foreHalfTail += static_cast<char>(airRate);
    foreHalfTail += config.mid(17, 7);
    foreHalfTail += static_cast<char>((workSubType << 4) | workType);
    foreHalfTail += static_cast<char>(byteAt(config, 25));
    foreHalfTail += static_cast<char>(optionFlags);
    foreHalfTail += static_cast<char>(channel - 1);
    foreHalfTail += Helper::uint2ByteArray(static_cast<unsigned int>(heartbeat), 2);
    Q_ASSERT(foreHalfTail.length() == 22);
    // Mode 2 joins both parts into the 77 bytes for offsets 8..84. A mode other than 0, 1 or 2
    // gives an empty array.
    switch (writeMode) {
    case 0: return foreHalfTail;
    case 1: return configTail;
    case 2: return foreHalfTail + configTail;
    default: return QByteArray();
    }
}

QString Node::parseStatus(QByteArray &block)
{
    // Byte 4 holds the car decisions (bit 0 magnetic, bit 4 microwave). Byte 5 holds their
    // condition codes, magnetic in the low nibble and microwave in the high nibble.
    const unsigned char detection = byteAt(block, 4);
    const unsigned char conditions = byteAt(block, 5);
    QString text = QStringLiteral("运行时长：") + timeLengthAt(block, 0);
    text += QStringLiteral("\n有无车判断结果:");
    text += QStringLiteral("\n   磁感传感器判断结果：") + carText(detection & 0x01);
    text += QStringLiteral("\n   微波传感器判断结果：") + carText(detection & 0x10);
    text += QStringLiteral("\n   磁感传感器条件码：%1").arg(conditions & 0x0F);
    text += QStringLiteral("\n   微波传感器条件码：%1").arg(conditions & 0xF0);
    // Byte 9 is the voltage in tenths of a volt; this call also updates the voltage member.
    text += QStringLiteral("\n节点电压: %1 V").arg(decimalText(getVoltage(byteAt(block, 9))));
    text += QStringLiteral("\n磁感传感器：") + magneticTable(block);
    text += QStringLiteral("\n失联时间：") + timeLengthAt(block, 32);
    text += QStringLiteral("\n状态：") + (bitAt(block, 36, 0) ? QStringLiteral("已经注册") : QStringLiteral("没有注册"));
    text += QStringLiteral("\n信号强度（协议处理，软件计算,不准确的值，仅供参考）：%1").arg(byteAt(block, 38));
    text += QStringLiteral("\n信号强度（数据接收完毕，截取最后一个字节，无线模块驱动内部获得，仅供参考）：%1")
                .arg(byteAt(block, 39));
    // A block of 40 bytes or fewer ends without calibration lines; a full 42-byte block includes
    // them.
    if (block.size() > CALIBRATION_FLAGS)
        text += calibrationLines(byteAt(block, CALIBRATION_FLAGS));
    return text;
}

FrameAnalysis Node::analysisFrame(FrameStruct frame)
{
    FrameAnalysis r = Device::analysisFrame(frame);
    r.detail += QStringLiteral("\n    节点编号: %1").arg(frame.id);
    // The generic summary is replaced, not appended to. The new one is the ID padded to 7
    // characters, then the code and name from the generic analysis.
    r.summary = QStringLiteral("节点%1[%2]<%3>").arg(frame.id.leftJustified(7), r.code, r.name);
    FrameDecoding decoding;
    decodeByCode(*this, frame.code, frame.data, decoding);
    r.position = decoding.position;
    // Only a decoder that called positionLine leaves a position of 1 or more. It is added
    // right-aligned in 2 characters, before the decoder's summary words.
    if (r.position >= 1)
        r.summary += QStringLiteral("位置:%1 ").arg(r.position, 2);
    r.detail += decoding.detail;
    r.summary += decoding.summary;
    return r;
}

QString Node::displayCache(int start, const QByteArray &bytes)
{
    QString text;
    for (const RegisterField &field : NODE_REGISTERS) {
        // A field is printed only if all its bytes lie inside the page. For example a 6-byte page
        // at 0x080 covers the X, Y and Z initial values at 0x080..0x085 but not the field at
        // 0x086.
        const bool covered = start <= field.address && start + bytes.size() >= field.address + field.width;
        if (covered)
            text += QString::fromUtf8(field.label).arg(registerValue(field, bytes, field.address - start));
    }
    return text;
}
