/*
 * Decodes a base station's parameter, running-status and APN register blocks into display text and
 * members, and re-encodes the writable parameter and APN blocks from those members. parseConfig
 * fills the members and keeps the whole block in `data`. buildConfigCmd then rebuilds the write
 * from the members plus the unmodelled bytes copied from `data`, so parseConfig must run first.
 * parseStatus uses `appVersion`, set by parseConfig or by a registration frame in analysisFrame,
 * to choose between 4G and RJ45 network text. The anonymous-namespace helpers each render one
 * region of a block, and analysisFrame and displayCache add station-specific text to frames and
 * register pages.
 */
#include "core/device/station.h"

#include <QRegularExpression>

#include <algorithm>

#include "connection/ktstationresponder.h"
#include "core/common/helper.h"
#include "core/common/options.h"
#include "core/device/blockreader.h"
#include "core/protocol/functioncode.h"

using namespace BlockReader;

namespace {

// Exactly `width` bytes of the field, the missing ones as 0.
QByteArray bytesAt(const QByteArray &bytes, int offset, int width)
{
    // mid stops at the end of the array, so the field may come back short or empty; the append
    // pads it back to `width`. For an 11-byte array, offset 10 and width 2, mid gives 1 byte and
    // one zero is added.
    QByteArray field = bytes.mid(offset, width);
    return field.append(QByteArray(width - field.size(), '\0'));
}

QString ipAt(const QByteArray &bytes, int offset)
{
    // Near the end of a block, mid returns fewer than the four address bytes.
    return Helper::byteArray2Ip(bytes.mid(offset, 4));
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("是") : QStringLiteral("否");
}

QString choose(bool condition, const QString &whenSet, const QString &whenClear)
{
    return condition ? whenSet : whenClear;
}

QString tenths(unsigned value)
{
    // The value counts tenths, so 36 gives 3.6.
    return decimalText(value / 10.0);
}

char lowByte(unsigned value)
{
    // Only the low 8 bits survive, so an out-of-range member wraps silently: 300 (0x12C) is
    // written as 0x2C.
    return static_cast<char>(value & 0xFFu);
}

// Anything but a plain dotted quad is written as 0.0.0.0, never as a
// half-parsed address.
QByteArray ipv4Bytes(const QString &text)
{
    static const QRegularExpression dottedQuad(
            QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})")));
    const QByteArray noAddress(4, '\0');
    const QRegularExpressionMatch match = dottedQuad.match(text);
    if (!match.hasMatch())
        return noAddress;
    QByteArray bytes;
    for (int part = 1; part <= 4; ++part) {
        const unsigned octet = match.captured(part).toUInt();
        if (octet > 255)
            return noAddress;
        bytes.append(lowByte(octet));
    }
    return bytes;
}

// ---- parameter block --------------------------------------------------

const int INTERFACE_BYTE = 64;
const char TCP_CLIENT_MODE = 0x01;
const char FILLER = static_cast<char>(0xFF);
const int ETHERNET_FLAGS_BYTE = 54;

QString hardwareText(unsigned typeByte)
{
    // The high nibble of the type byte picks the hardware kind, so 0x21 gives 2 (4G).
    switch (typeByte >> 4) {
    case 0: return QStringLiteral("V0.9.2 版本");
    case 1: return QStringLiteral("W5500");
    case 2: return QStringLiteral("4G");
    default: return QStringLiteral("未知");
    }
}

QString flashText(unsigned typeByte)
{
    // Only the two low bits of the same type byte give the flash size, so 0x21 gives 1 (128K).
    switch (typeByte & 0x03u) {
    case 0: return QStringLiteral("(flash 容量：小于等于 64K)");
    case 1: return QStringLiteral("(flash 容量：等于 128K)");
    case 2: return QStringLiteral("(flash 容量：等于 256K)");
    default: return QStringLiteral("(flash 容量：大于 256K)");
    }
}

QString pcbText(unsigned pcbByte)
{
    // Only the low nibble is used; 0 and 5 to 15 all fall to the generic text.
    switch (pcbByte & 0x0Fu) {
    case 1: return QStringLiteral("KT_BASE_V0.9.4.3_B");
    case 2: return QStringLiteral("其他1");
    case 3: return QStringLiteral("其他2");
    case 4: return QStringLiteral("其他3");
    default: return QStringLiteral("其他");
    }
}

QString disabledMark(const QByteArray &block, int interfaceBit)
{
    // A set bit means the interface is enabled, so the mark appears only when the bit is clear.
    return bitAt(block, INTERFACE_BYTE, interfaceBit) ? QString() : QStringLiteral("（禁用）");
}

// Channel 0 occupies registers 13..18, channel 1 registers 25..30; their
// enable bits are 4 and 5 of the interface byte.
QString radioChannelText(const QByteArray &block, int channel, int frequency)
{
    // Air rate, power and baud sit 3, 4 and 5 bytes past the base. That puts them at 16, 17 and 18
    // for channel 0 and at 28, 29 and 30 for channel 1, matching the airRate offsets in
    // parseConfig.
    const int base = channel == 0 ? 13 : 25;
    // The raw power byte counts steps of 3 dBm, capped at 20. Raw 5 gives 15, and raw 7 gives 21,
    // shown as 20.
    const unsigned power = std::min(3u * byteAt(block, base + 4), 20u);
    return QStringLiteral("\n第%1路无线载波频率（KHz）：%2").arg(channel).arg(frequency)
            + disabledMark(block, 4 + channel)
            + QStringLiteral("\n     无线空中速率（bps）：") + Helper::getItem(AIR_RATES, byteAt(block, base + 3))
            + QStringLiteral("\n     无线发送/接收功率（dBm）：%1").arg(power)
            + QStringLiteral("\n     无线串口波特率（bps）：%1")
                      .arg(Helper::getItem(BAUD_RATES_EXT, byteAt(block, base + 5)));
}

QString ethernetFlagsText(const QByteArray &block)
{
    // Bits 0, 1, 4 and 5 of byte 54 are shown; the other bits are not decoded.
    return QStringLiteral("\n网口PORT随机：%1").arg(yesNo(bitAt(block, ETHERNET_FLAGS_BYTE, 0)))
            + QStringLiteral("\t网口MAC随机：%1").arg(yesNo(bitAt(block, ETHERNET_FLAGS_BYTE, 1)))
            + QStringLiteral("\n上报信号强度：%1").arg(yesNo(bitAt(block, ETHERNET_FLAGS_BYTE, 4)))
            + QStringLiteral("\n失联后重新登陆：%1").arg(yesNo(bitAt(block, ETHERNET_FLAGS_BYTE, 5)));
}

struct InterfaceLabel {
    const char *label;
    int width;
};

// One entry per bit of the interface byte, bit 0 first.
const InterfaceLabel INTERFACE_LABELS[] = {
    {"4G网络：", 8}, {"RS232：", 10}, {"蓝牙：", 8}, {"RS485：", 10},
    {"无线-0：", 8}, {"无线-1：", 8}, {"网口：", 8},
};

// The running `bit` counter ties each table entry to its bit. The seven entries cover bits 0 to 6
// of the interface byte, and bit 7 is never shown.
QString interfaceEnablesText(const QByteArray &block)
{
    QString text = QStringLiteral("\n通信接口使能：");
    int bit = 0;
    for (const InterfaceLabel &entry : INTERFACE_LABELS) {
        text += QStringLiteral("\n    ") + Helper::addSpace(QString::fromUtf8(entry.label), entry.width)
                + choose(bitAt(block, INTERFACE_BYTE, bit++), QStringLiteral("使能"), QStringLiteral("禁能"));
    }
    return text;
}

// Most fields come from the members already decoded by parseConfig. The raw block is read only for
// bytes that parseConfig does not keep: type byte 3, PCB byte 8, radio power and baud, and the
// ethernet and interface flags. Calling this before the members are filled would mix stale and
// fresh values.
QString parameterText(const Station &station, const QByteArray &block)
{
    const unsigned typeByte = byteAt(block, 3);
    return QStringLiteral("基站ID：0x%1").arg(station.id)
            + QStringLiteral("\n基站序列号：0x") + station.serialNumber
            + QStringLiteral("\n功能固件版本号：0x") + station.appVersion
            + QStringLiteral("\n启动固件版本号：0x") + station.bootVersion
            + QStringLiteral("\n硬件类型：") + hardwareText(typeByte) + flashText(typeByte)
            + QStringLiteral("\nPCB版本号：") + pcbText(byteAt(block, 8))
            + QStringLiteral("\n基站工作方式：") + Helper::getItem(STATION_WORK_MODES, station.workMode)
            + radioChannelText(block, 0, station.frequency0)
            + radioChannelText(block, 1, station.frequency1)
            + QStringLiteral("\n485串口属性：") + disabledMark(block, 3)
            + QStringLiteral("\n  波特率：%1").arg(Helper::getItem(BAUD_RATES, station.baudRate485))
            + QStringLiteral("  停止位：") + Helper::getItem(STOP_BITS, station.stopBits485)
            + QStringLiteral("  校验位：") + Helper::getItem(PARITIES, station.parity485)
            + QStringLiteral("  数据位：") + Helper::getItem(DATA_BITS, station.dataBits485)
            + QStringLiteral("\n基站IP/PORT：%1:%2").arg(station.stationIp).arg(station.stationPort)
            + QStringLiteral("\n服务器IP/PORT：%1:%2").arg(station.serverIp).arg(station.serverPort)
            + QStringLiteral("\n网关：%1").arg(station.gateway)
            + QStringLiteral("\n子网掩码：%1").arg(station.subnetMask)
            + ethernetFlagsText(block)
            + QStringLiteral("\n网口工作模式：%1").arg(Helper::getItem(SERVER_MODES, station.netMode))
            + QStringLiteral("\n心跳发送周期（秒）：%1").arg(station.heartbeat)
            + QStringLiteral("\n最长休眠时间限制（时）：%1").arg(station.maxSleepHours)
            + QStringLiteral("\n节点超时失联时间（分）：%1").arg(station.nodeLostMinutes)
            + QStringLiteral("\n定时上报节点状态（分，0-禁止上报）：%1").arg(station.reportMinutes)
            + interfaceEnablesText(block);
}

// ---- status block -----------------------------------------------------

const int STATUS_SHORTEST = 20;
// Status blocks of 20 to 54 bytes stop after the hardware lines. networkText reads as far as the
// MAC bytes 40 to 45.
const int STATUS_WITH_NETWORK = 55;
const int SCAN_FLAG_BYTE = 14;
const int SCAN_BITMAP_BYTE = 15;
const int INTERFACE_STATUS_BYTE = 5;
const int STATION_STATE_BYTE = 36;

QString occupancyText(const QByteArray &block)
{
    QString text = QStringLiteral("\n频点占用情况：");
    // When the scan flag is clear, the bitmap bytes are ignored.
    if (!bitAt(block, SCAN_FLAG_BYTE, 0))
        return text + QStringLiteral("没有扫频");
    // The occupancy bitmap runs most significant bit first. Frequency i sits at byte 15 + i/8, bit
    // 7 - i%8, so i = 9 lands in byte 16, bit 6.
    for (int i = 0; i < FREQUENCIES.size(); ++i) {
        text += QStringLiteral("\n  ") + FREQUENCIES.at(i)
                + choose(bitAt(block, SCAN_BITMAP_BYTE + i / 8, 7 - i % 8),
                         QStringLiteral("  ->占用"), QStringLiteral("  空闲"));
    }
    return text;
}

QString hardwareUseText(const QByteArray &block)
{
    QString text = QStringLiteral("\n硬件设备使用情况：");
    // Each interface has one status byte starting at byte 5. The last entry of HARDWARE_INTERFACES
    // is the uplink and gets connection bits 1 and 2 instead of the initialisation bit. An empty
    // list makes `uplink` -1 and shows no lines.
    const int uplink = HARDWARE_INTERFACES.size() - 1;
    for (int i = 0; i <= uplink; ++i) {
        const int statusByte = INTERFACE_STATUS_BYTE + i;
        text += QStringLiteral("\n  %1 通信接口状态：").arg(Helper::addSpace(HARDWARE_INTERFACES.at(i), 18))
                + choose(bitAt(block, statusByte, 0), QStringLiteral("硬件存在"), QStringLiteral("硬件不存在"));
        if (i < uplink) {
            text += choose(bitAt(block, statusByte, 1), QStringLiteral("，初始化成功"), QStringLiteral("，初始化失败"));
        } else {
            text += choose(bitAt(block, statusByte, 1), QStringLiteral("，已连接服务器"), QStringLiteral("，未连接服务器"))
                    + choose(bitAt(block, statusByte, 2), QStringLiteral("，有客户端连上"), QStringLiteral("，无客户端连上"));
        }
    }
    return text;
}

QString uplinkErrorText(const QByteArray &block, bool is4G)
{
    // Byte 19 holds the error code for both kinds of uplink; only the lookup table differs.
    const int errorCode = static_cast<int>(byteAt(block, 19));
    if (!is4G)
        return QStringLiteral("\n  RJ45网口异常情况：%1").arg(Helper::getItem(RJ45_ERRORS, errorCode));
    const unsigned rssi = byteAt(block, 12);
    // Only RSSI values 1 to 98 are shown as numbers; 0 and 99 and above show as unknown.
    const QString rssiText = rssi >= 1 && rssi <= 98 ? QString::number(rssi) : QStringLiteral("未知");
    return QStringLiteral("\n  4G网络RSSI信号强度换算值: %1").arg(rssiText)
            + QStringLiteral("\n  4G异常情况：%1").arg(Helper::getItem(MODEM_ERRORS, errorCode));
}

QString networkText(const QByteArray &block, bool is4G)
{
    // This reads radio ages at bytes 20 to 23, the server-loss time at 32 to 35, the state bits at
    // 36, the no-reply count at 38 and 39, and the MAC at 40 to 45. For bit 4 of the state byte, a
    // set bit means the sync is still running.
    return QStringLiteral("\n最近一次收/发数据，距今时间（单位：分钟）:")
            + QStringLiteral("\n  第0路无线：%1").arg(uintAt(block, 20, 2))
            + QStringLiteral("\n  第1路无线：%1").arg(uintAt(block, 22, 2))
            + QStringLiteral("\n网络状态:") + uplinkErrorText(block, is4G)
            + QStringLiteral("\n  网络活跃时间（跟服务器的失联时间，单位：秒）: %1").arg(uintAt(block, 32, 4))
            + QStringLiteral("\n  注册状态: %1")
                      .arg(choose(bitAt(block, STATION_STATE_BYTE, 0), QStringLiteral("已经注册"), QStringLiteral("没有注册")))
            + QStringLiteral("\n  校时状态: %1")
                      .arg(choose(bitAt(block, STATION_STATE_BYTE, 1), QStringLiteral("已经校时"), QStringLiteral("没有校时")))
            + QStringLiteral("\n  服务器状态: %1")
                      .arg(choose(bitAt(block, STATION_STATE_BYTE, 2), QStringLiteral("服务器在线"), QStringLiteral("服务器失联")))
            + QStringLiteral("\n  （上电后）节点数据同步状态: %1")
                      .arg(choose(bitAt(block, STATION_STATE_BYTE, 4), QStringLiteral("同步中..."), QStringLiteral("同步完毕")))
            + QStringLiteral("\n  服务器连续无回复的次数: %1").arg(uintAt(block, 38, 2))
            + QStringLiteral("\n  网口mac地址: %1").arg(Helper::byteArray2Text(block.mid(40, 6)));
}

// ---- APN block --------------------------------------------------------

const int SUB_STATION_COUNT = 6;
// APN block layout: six 2-byte sub-station IDs fill bytes 0 to 11, then comes the enable byte 12
// and three length bytes 13 to 15. The name, user and password texts start at byte 16, each
// followed by a zero.
const int APN_ENABLE_BYTE = 12;
const int APN_TEXTS_BYTE = 16;
const int APN_TAIL_SIZE = 64;
const char APN_ENABLED = 0x01;
const char APN_DISABLED = static_cast<char>(0xFF);

// A text counts only when its terminating zero sits where its length says.
QString apnTextAt(const QByteArray &block, int offset, int length)
{
    // The sum is taken in qint64 so a large offset cannot overflow. Offset 16 with length 5
    // requires byte 21 to be zero. Length 0 requires a zero at the offset itself and yields an
    // empty text. A failed check also yields an empty text, but later fields still read at their
    // computed offsets.
    const qint64 terminator = qint64(offset) + length;
    if (terminator >= block.size() || block.at(static_cast<int>(terminator)) != '\0')
        return QString();
    // constData ends the text at the first zero, so an embedded zero shortens the text below
    // `length`.
    return QString::fromUtf8(block.mid(offset, length).constData());
}

// ---- frames -----------------------------------------------------------

QString framePiece(const QString &pattern, const QString &first, const FrameAnalysis &record)
{
    // The three-argument arg fills %1 to %3 in one pass, so a '%' inside `first` is not taken as a
    // placeholder.
    return pattern.arg(first, record.code, record.name);
}

void addShortLayoutLines(const FrameStruct &frame, FrameAnalysis &record)
{
    // Each branch appends to the detail from Device::analysisFrame but overwrites its summary.
    // Forward and subscribe frames show no ID. READ_DTU shows only the last four ID characters in
    // the detail but the whole padded ID in the summary.
    if (frame.code == FunctionCode::SERVER_FORWARD || frame.code == FunctionCode::SUBSCRIBE) {
        record.detail += QStringLiteral("\n    Nb服务器应答串口助手");
        record.summary = framePiece(QStringLiteral("Nb服务器应答串口助手%1[%2]<%3>"), QString(), record);
    } else if (frame.code == FunctionCode::READ_DTU) {
        record.detail += QStringLiteral("\n    基站编号: %1").arg(frame.id.right(4));
        record.summary = framePiece(QStringLiteral("基站%1[%2]<%3>"), Helper::addSpace(frame.id, 7), record);
    } else {
        record.detail += QStringLiteral("\n    基站发给节点 %1").arg(frame.id);
        record.summary = framePiece(QStringLiteral("基站发给节点%1[%2]<%3>"), Helper::addSpace(frame.id, 7), record);
    }
}

const int HEARTBEAT_WITH_TIME = 10;
const int REGISTRATION_WITH_VERSION = 9;

void addHeartbeatLines(const QByteArray &data, QString &detail, QString &summary)
{
    // A heartbeat needs at least 10 bytes: voltage, temperature and humidity in bytes 1 to 3, and
    // the time in the last six bytes. With 10 bytes, `at` is 4 and the time is read from bytes 4
    // to 9.
    if (data.size() < HEARTBEAT_WITH_TIME)
        return;
    const int at = data.size() - 6;
    const QString time = QStringLiteral("20%1/%2/%3 %4:%5:%6")
            .arg(byteAt(data, at)).arg(byteAt(data, at + 1)).arg(byteAt(data, at + 2))
            .arg(byteAt(data, at + 3)).arg(byteAt(data, at + 4)).arg(byteAt(data, at + 5));
    // Voltage counts tenths of a volt, so 36 is shown as 3.6 V.
    const QString voltage = tenths(byteAt(data, 1));
    detail += QStringLiteral("\n        时间： ") + time
            + QStringLiteral("\n        电压： %1 V").arg(voltage)
            + QStringLiteral("\n        温度： %1 ℃").arg(byteAt(data, 2))
            + QStringLiteral("\n        湿度： ") + QString::number(byteAt(data, 3)) + QStringLiteral(" %");
    summary += QStringLiteral(" %1").arg(time) + QStringLiteral(" %1V").arg(voltage);
}

QString forwardedDataLine(const QByteArray &data)
{
    // The low three bits of byte 1 index the source interface, and the high five bits give the
    // signal strength. 0x2B gives interface 3 with signal 5. A signal of 0 means it was not
    // sampled. The delay in bytes 2 to 4 counts tenths of a second, so 25 is 2.5.
    const unsigned sourceByte = byteAt(data, 1);
    const unsigned signal = sourceByte >> 3;
    const QString signalText = signal == 0 ? QStringLiteral("未采集") : QStringLiteral("%1").arg(signal, 2);
    return QStringLiteral("\n      数据来源：%1，信号强度：%2，延时%3秒")
            .arg(Helper::getItem(INTERFACE_NAMES, static_cast<int>(sourceByte & 0x07u)),
                 signalText, tenths(uintAt(data, 2, 3)));
}

// ---- register pages ---------------------------------------------------

enum CacheValue { CACHE_HEX, CACHE_NUMBER, CACHE_FLAG, CACHE_STATE, CACHE_MAC };

// `reg` is the register of the field's first byte and `width` its byte count; `kind` selects the
// rendering in cacheValue.
struct CacheField {
    int reg;
    int width;
    const char *label;
    CacheValue kind;
};

// displayCache emits lines in this table's order, so new fields belong at their register position.
// The registers need not be contiguous.
const CacheField CACHE_FIELDS[] = {
    {1, 3, "\n基站固件版本：", CACHE_HEX},
    {6, 2, "\n基站序列号：", CACHE_HEX},
    {10, 2, "\n基站ID：", CACHE_HEX},
    {13, 3, "\n无线频率0：", CACHE_NUMBER},
    {25, 3, "\n无线频率1：", CACHE_NUMBER},
    {112, 4, "\n基站启动固件版本号（代码自动检测）：", CACHE_HEX},
    {116, 1, "\n基站启动固件存在：", CACHE_FLAG},
    {117, 1, "\n基站启动固件大小(单位:KB)：", CACHE_NUMBER},
    {118, 4, "\n基站启动固件版本号（前端接收到的标识）：", CACHE_HEX},
    {122, 1, "\n基站功能固件存在：", CACHE_FLAG},
    {123, 1, "\n基站功能固件大小(单位:KB)：", CACHE_NUMBER},
    {124, 4, "\n基站功能固件版本号（前端接收到的标识）：", CACHE_HEX},
    {128, 1, "\n节点启动固件存在：", CACHE_FLAG},
    {129, 1, "\n节点启动固件大小(单位:KB)：", CACHE_NUMBER},
    {130, 4, "\n节点启动固件版本号（前端接收到的标识）：", CACHE_HEX},
    {134, 1, "\n节点功能固件存在：", CACHE_FLAG},
    {135, 1, "\n节点功能固件大小(单位:KB)：", CACHE_NUMBER},
    {136, 4, "\n节点功能固件版本号（前端接收到的标识）：", CACHE_HEX},
    {514, 2, "\n重发间隔（向服务器发送数据）， 单位：秒：", CACHE_NUMBER},
    {516, 2, "\n网口/4G休眠剩余时间 单位:分：", CACHE_NUMBER},
    {520, 3, "\n运行基站载波频率（在线升级）：", CACHE_NUMBER},
    {1048, 3, "\n当前运行频点(载波频率 单位：khz)第0路：", CACHE_NUMBER},
    {1052, 3, "\n当前运行频点(载波频率 单位：khz)第1路：", CACHE_NUMBER},
    {1056, 4, "\n失联时间 单位：秒  跟服务器：", CACHE_NUMBER},
    {1060, 1, "\n状态：", CACHE_STATE},
    {1064, 6, "\n网口MAC地址：", CACHE_MAC},
};

QString cacheValue(const CacheField &field, const QByteArray &bytes)
{
    switch (field.kind) {
    case CACHE_HEX:
        return Helper::byteArray2String(bytes);
    case CACHE_NUMBER:
        return QString::number(Helper::byteArray2Uint(bytes));
    case CACHE_FLAG:
        // Only a high nibble of 8 counts as present: 0x85 gives yes, and 0xFF gives no.
        return yesNo((byteAt(bytes, 0) & 0xF0u) == 0x80u);
    case CACHE_STATE:
        // The two bits match the registration and time-sync bits of the status block's state byte.
        return choose(bitAt(bytes, 0, 0), QStringLiteral("已经注册"), QStringLiteral("没有注册"))
                + choose(bitAt(bytes, 0, 1), QStringLiteral("，已经校时"), QStringLiteral("，没有校时"));
    case CACHE_MAC:
        return Helper::byteArray2Text(bytes);
    }
    // Reached only for a value outside the enum.
    return QString();
}

} // namespace

Station::Station() = default;

DeviceType Station::getType()
{
    return DEVICE_STATION;
}

QString Station::parseConfig(QByteArray &block)
{
    // The whole block is kept because buildConfigCmd copies every unmodelled byte back from it.
    // Byte index equals register number, since the block starts at register 0.
    data = block;
    id = hexAt(block, 10, 2);
    serialNumber = hexAt(block, 6, 2);
    appVersion = hexAt(block, 1, 3);
    // The boot version is bytes 113 to 115, one byte past the 4-byte boot-version field at
    // register 112 in the cache table.
    bootVersion = hexAt(block, 113, 3);
    frequency0 = static_cast<int>(uintAt(block, 13, 3));
    airRate0 = static_cast<int>(byteAt(block, 16));
    frequency1 = static_cast<int>(uintAt(block, 25, 3));
    airRate1 = static_cast<int>(byteAt(block, 28));
    // Byte 35 packs the RS485 settings: bits 0 to 2 baud, bit 3 stop, bits 4 and 5 parity, bits 6
    // and 7 data. 0xC3 gives baud 3, stop 0, parity 0 and data 3, the member defaults.
    const unsigned serial485 = byteAt(block, 35);
    baudRate485 = static_cast<int>(serial485 & 0x07u);
    stopBits485 = static_cast<int>((serial485 >> 3) & 0x01u);
    parity485 = static_cast<int>((serial485 >> 4) & 0x03u);
    dataBits485 = static_cast<int>((serial485 >> 6) & 0x03u);
    stationIp = ipAt(block, 36);
    serverIp = ipAt(block, 40);
    gateway = ipAt(block, 44);
    stationPort = static_cast<int>(uintAt(block, 48, 2));
    serverPort = static_cast<int>(uintAt(block, 50, 2));
    netMode = static_cast<int>(byteAt(block, 55));
    // Byte 56 is split into nibbles so buildConfigCmd can rejoin the untouched high nibble.
    workMode = static_cast<int>(byteAt(block, 56) & 0x0Fu);
    workModeHigh = static_cast<int>(byteAt(block, 56) >> 4);
    heartbeat = static_cast<int>(uintAt(block, 60, 2));
    maxSleepHours = static_cast<int>(byteAt(block, 62));
    nodeLostMinutes = static_cast<int>(byteAt(block, 63));
    reportMinutes = static_cast<int>(byteAt(block, 65));
    subnetMask = ipAt(block, 70);

    return parameterText(*this, block);
}

QByteArray Station::buildConfigCmd()
{
    Q_ASSERT(this->data.length() > 83);
    // This mirrors the unpacking in parseConfig. A member too wide for its bits spills into the
    // next field; a baudRate485 of 8 sets the stop bit.
    const unsigned serial485 = (static_cast<unsigned>(baudRate485) | static_cast<unsigned>(stopBits485) << 3
                                | static_cast<unsigned>(parity485) << 4 | static_cast<unsigned>(dataBits485) << 6);
    const unsigned workModeByte = static_cast<unsigned>(workModeHigh) << 4 | static_cast<unsigned>(workMode);
    // Byte k of the result is register 12 + k, and the pieces sum to 72 bytes ending at register
    // 83. Registers 12 and 24 are written as 0, and 58, 59 and 69 as 0xFF. ipv4Bytes always gives
    // four bytes, which keeps every later offset in place.
    QByteArray block;
    block.append('\0')
            .append(Helper::uint2ByteArray(static_cast<unsigned>(frequency0), 3))
            .append(lowByte(static_cast<unsigned>(airRate0)))
            .append(data.mid(17, 7))
            .append('\0')
            .append(Helper::uint2ByteArray(static_cast<unsigned>(frequency1), 3))
            .append(lowByte(static_cast<unsigned>(airRate1)))
            .append(data.mid(29, 6))
            .append(lowByte(serial485))
            .append(ipv4Bytes(stationIp))
            .append(ipv4Bytes(serverIp))
            .append(ipv4Bytes(gateway))
            .append(Helper::uint2ByteArray(static_cast<unsigned>(stationPort), 2))
            .append(Helper::uint2ByteArray(static_cast<unsigned>(serverPort), 2))
            .append(data.mid(52, 3))
            // The station only serves its uplink as a TCP client.
            .append(TCP_CLIENT_MODE)
            .append(lowByte(workModeByte))
            .append(data.at(57))
            .append(QByteArray(2, FILLER))
            .append(Helper::uint2ByteArray(static_cast<unsigned>(heartbeat), 2))
            .append(lowByte(static_cast<unsigned>(maxSleepHours)))
            .append(lowByte(static_cast<unsigned>(nodeLostMinutes)))
            .append(data.at(64))
            .append(lowByte(static_cast<unsigned>(reportMinutes)))
            .append(data.mid(66, 3))
            .append(FILLER)
            .append(ipv4Bytes(subnetMask))
            .append(data.mid(74, 10));
    return block;
}

QString Station::parseStatus(QByteArray &block)
{
    // Offsets here count from the start of the status block. Uptime is bytes 0 to 3, and voltage
    // is byte 13 in tenths of a volt.
    if (block.size() < STATUS_SHORTEST)
        return QString();
    QString text = QStringLiteral("运行时长：") + Helper::displayTimeLength(static_cast<int>(uintAt(block, 0, 4)))
            + QStringLiteral("\n基站电压：%1V").arg(tenths(byteAt(block, 13)))
            + occupancyText(block)
            + hardwareUseText(block);
    if (block.size() < STATUS_WITH_NETWORK)
        return text;
    // The fifth digit of the firmware version is the hardware kind; 2 is 4G.
    return text + networkText(block, appVersion.mid(4, 1) == QStringLiteral("2"));
}

QString Station::parseApn(const QByteArray &block)
{
    // Clearing first stops repeated parses from growing the list. bytesAt always yields two bytes,
    // so exactly six IDs are stored even from a short block.
    subStationIdList.clear();
    for (int i = 0; i < SUB_STATION_COUNT; ++i) {
        subStationIdList.append(Helper::byteArray2String(bytesAt(block, 2 * i, 2)));
    }
    // Only 0x01 enables; buildApnCmd writes 0xFF for disabled.
    apnEnable = byteAt(block, APN_ENABLE_BYTE) == 0x01u;
    const int nameLength = static_cast<int>(byteAt(block, APN_ENABLE_BYTE + 1));
    const int userLength = static_cast<int>(byteAt(block, APN_ENABLE_BYTE + 2));
    const int passwordLength = static_cast<int>(byteAt(block, APN_ENABLE_BYTE + 3));
    apnName = apnTextAt(block, APN_TEXTS_BYTE, nameLength);
    // Each text starts after the previous texts and their zeros. With a name length of 5, the name
    // is bytes 16 to 20, its zero is byte 21 and the user starts at 22.
    apnUser = apnTextAt(block, APN_TEXTS_BYTE + nameLength + 1, userLength);
    apnPassword = apnTextAt(block, APN_TEXTS_BYTE + nameLength + userLength + 2, passwordLength);

    // The mask is always six stars, whatever the password's length.
    const QString shownPassword = apnPassword.isEmpty() ? QString() : QStringLiteral("******");
    return QStringLiteral("Apn使能：%1").arg(yesNo(apnEnable))
            + QStringLiteral("\n    APN名称：%1").arg(apnName)
            + QStringLiteral("\n    用户名：%1").arg(apnUser)
            + QStringLiteral("\n    密码：%1").arg(shownPassword);
}

QByteArray Station::buildApnCmd()
{
    Q_ASSERT(subStationIdList.length() >= 6);
    QByteArray block;
    for (int i = 0; i < SUB_STATION_COUNT; ++i) {
        Q_ASSERT(subStationIdList[i].length() == 4);
        // The six IDs fill the first 12 bytes, matching the 2-byte reads in parseApn.
        block.append(Helper::string2ByteArray(subStationIdList[i]));
    }
    // toLatin1 turns characters outside Latin-1 into '?', and the length bytes below count these
    // Latin-1 bytes.
    const QByteArray name = apnName.toLatin1();
    const QByteArray user = apnUser.toLatin1();
    const QByteArray password = apnPassword.toLatin1();
    QByteArray tail;
    // No zero follows the password; the padding to 64 bytes supplies it. For the name "cmnet" with
    // an empty user and password, the tail is 4 + 6 + 1 = 11 bytes, followed by 53 zeros.
    tail.append(apnEnable ? APN_ENABLED : APN_DISABLED)
            .append(lowByte(static_cast<unsigned>(name.size())))
            .append(lowByte(static_cast<unsigned>(user.size())))
            .append(lowByte(static_cast<unsigned>(password.size())))
            .append(name).append('\0')
            .append(user).append('\0')
            .append(password);
    if (tail.size() < APN_TAIL_SIZE)
        tail.append(QByteArray(APN_TAIL_SIZE - tail.size(), '\0'));
    return block + tail;
}

FrameAnalysis Station::analysisFrame(FrameStruct frame)
{
    FrameAnalysis record = Device::analysisFrame(frame);
    // Short-layout frames get only the lines from addShortLayoutLines. Long-layout frames get the
    // padded station ID and then the per-code payload text.
    if (!frame.longFormat) {
        addShortLayoutLines(frame, record);
        return record;
    }
    record.detail += QStringLiteral("\n    基站编号: %1").arg(frame.id);
    record.summary = framePiece(QStringLiteral("基站%1[%2]<%3>"), Helper::addSpace(frame.id, 5), record);
    const QByteArray &payload = frame.data;
    if (frame.code == FunctionCode::STATION_HEARTBEAT) {
        addHeartbeatLines(payload, record.detail, record.summary);
    } else if (frame.code == FunctionCode::STATION_FORWARD) {
        record.detail += forwardedDataLine(payload);
    } else if (frame.code == FunctionCode::STATION_REGISTRATION && payload.size() >= REGISTRATION_WITH_VERSION) {
        const QString kind = Helper::getItem(STATION_WORK_MODES, static_cast<int>(byteAt(payload, 1) & 0x0Fu));
        appVersion = hexAt(payload, 6, 3);
        record.detail += QStringLiteral("\n       基站类型：") + kind
                + QStringLiteral("\n       基站固件版本：") + appVersion;
        record.summary += QStringLiteral(" 类型：%1").arg(kind) + QStringLiteral(" 固件版本：%1").arg(appVersion);
    }
    return record;
}

QString Station::displayCache(int start, const QByteArray &bytes)
{
    // A field is shown only if it lies wholly within [start, end). Start 112 with 10 bytes gives
    // end 122: fields 112, 116, 117 and 118 (which ends exactly at 122) are shown, but 122 is not.
    const qint64 end = qint64(start) + bytes.size();
    QString text;
    for (const CacheField &field : CACHE_FIELDS) {
        if (field.reg < start || field.reg + field.width > end)
            continue;
        const int index = static_cast<int>(field.reg - qint64(start));
        text += QString::fromUtf8(field.label) + cacheValue(field, bytes.mid(index, field.width));
    }
    return text;
}

QByteArray Station::reply(FrameStruct frame)
{
    // The answer depends only on the frame, so no station state is involved.
    return KTStationResponder::answerFor(frame);
}
