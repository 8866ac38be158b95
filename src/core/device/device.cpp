/*
 * Implements the parts of Device that need no per-kind state: type names, the generic frame header
 * text, the cache-reply check that hands register bytes to Station or Node, and the readers of
 * firmware version codes and image file names. Fields are read through BlockReader, so short data
 * yields zeros instead of reads past the end. The file-name readers upper-case the name first, so
 * separators and kind words match in either case.
 */
#include "core/device/device.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/common/helper.h"
#include "core/device/blockreader.h"
#include "core/device/node.h"
#include "core/device/station.h"

using namespace BlockReader;

namespace {

// Register replies carry a sequence byte, the start register and the
// register count (both big-endian) in front of the register bytes.
const int CACHE_REPLY_HEADER = 5;

// The node's own firmware row at register 1 is not part of a node's
// cache-read reply.
const int NODE_REPLY_FIRST_REGISTER = 0x070;

QStringList upperParts(const QString &name, const QString &separator)
{
    return name.toUpper().split(separator);
}

QString stationFirmwareUse(QChar selector)
{
    if (selector == QLatin1Char('1'))
        return QStringLiteral("网口");
    if (selector == QLatin1Char('2'))
        return QStringLiteral("4G");
    return QStringLiteral("其他");
}

QString nodeFirmwareUse(QChar selector)
{
    switch (selector.unicode()) {
    case '0': return QStringLiteral("地磁+433M");
    case '2': return QStringLiteral("地磁+微波+NB_Iot");
    case '4': return QStringLiteral("地磁+微波+433M");
    case '8': return QStringLiteral("云锁Ⅰ型");
    case '9': return QStringLiteral("云锁Ⅱ型");
    case 'x': return QStringLiteral("云锁+433M");
    default: return QStringLiteral("其他");
    }
}

QString dtuFirmwareUse(QChar selector)
{
    return selector == QLatin1Char('1') ? QStringLiteral("2016版") : QStringLiteral("其他");
}

} // namespace

QString getDeviceName(DeviceType type)
{
    switch (type) {
    case DEVICE_STATION: return QStringLiteral("基站");
    case DEVICE_NODE: return QStringLiteral("节点");
    case DEVICE_DTU: return QStringLiteral("透传模块");
    }
    // Reached only for a value outside the three enumerators, since every case returns.
    return QString();
}

QString Device::getDesc()
{
    return QStringLiteral("%1 %2 ").arg(getDeviceName(getType()), id);
}

FrameAnalysis Device::analysisFrame(FrameStruct frame)
{
    FrameAnalysis r;
    // byteAt gives 0 for empty data, so a frame without data reports sequence 0 and resend 0. For
    // a first byte 0x45 (binary 010 00101), the low five bits give sequence 5 and the top three
    // give resend number 2.
    const unsigned char first = byteAt(frame.data, 0);
    r.seq = first & 0x1F;
    r.resendSeq = first >> 5;
    // Padded to two digits before upper-casing, so code 0x0A becomes "0A".
    r.code = QStringLiteral("%1").arg(uint(frame.code), 2, 16, QLatin1Char('0')).toUpper();
    r.name = ProtocolParser::parseFunctionCode(frame.code);
    r.detail = QStringLiteral("▶▶标识序号： %1  重发序号：%2 \n  长度： %3     功能码： %4 <%5> \n  数据： %6 ")
                   .arg(QString::number(r.seq).rightJustified(2), QString::number(r.resendSeq).rightJustified(2),
                        QString::number(frame.data.size()), r.code, r.name, Helper::byteArray2Text(frame.data));
    return r;
}

QString Device::displayCache(DeviceType type, const QByteArray &reply)
{
    const int start = static_cast<int>(uintAt(reply, 1, 2));
    const int count = static_cast<int>(uintAt(reply, 3, 2));
    // The count is in bytes, one per register, so a reply of 5 + 8 bytes must state count 8. A
    // reply shorter than the header gives a negative difference and is refused.
    if (reply.size() - CACHE_REPLY_HEADER != count)
        return QStringLiteral("\n数据帧不完整");
    const QByteArray registers = reply.mid(CACHE_REPLY_HEADER);
    switch (type) {
    case DEVICE_STATION:
        return Station::displayCache(start, registers);
    case DEVICE_NODE:
        // Dropping the bytes in front of the first register of the reply map
        // leaves every later field exactly where the covering rule finds it.
        if (start < NODE_REPLY_FIRST_REGISTER)
            return Node::displayCache(NODE_REPLY_FIRST_REGISTER, registers.mid(NODE_REPLY_FIRST_REGISTER - start));
        return Node::displayCache(start, registers);
    case DEVICE_DTU:
        break;
    }
    return QString();
}

QString Device::parseFirmwareUse(DeviceType type, QString version)
{
    // Any length other than 6 is refused before at(4), so a short text is never indexed past its
    // end.
    if (version.length() != 6)
        return QString();
    const QChar selector = version.at(4);
    switch (type) {
    case DEVICE_STATION: return stationFirmwareUse(selector);
    case DEVICE_NODE: return nodeFirmwareUse(selector);
    case DEVICE_DTU: return dtuFirmwareUse(selector);
    }
    return QString();
}

int Device::parseFirmwareType(const QString &name)
{
    // For KT_NODE_F.V_010203_V.bin the parts are KT, NODE, F.V, 010203 and V.BIN; the third starts
    // with F, which gives 2.
    const QStringList parts = upperParts(name, QStringLiteral("_"));
    if (parts.size() < 3 || parts.at(2).isEmpty())
        return 0;
    const QChar letter = parts.at(2).at(0);
    if (letter == QLatin1Char('B'))
        return 1;
    if (letter == QLatin1Char('F'))
        return 2;
    return 0;
}

QString Device::parseFirmwareVersion(const QString &name)
{
    // Only the text after the first ".V_" is kept: for the name above that is 010203_V.BIN, and
    // splitting it at "_V." leaves 010203.
    const QStringList afterMark = upperParts(name, QStringLiteral(".V_"));
    if (afterMark.size() < 2)
        return QString();
    const QStringList beforeMark = afterMark.at(1).split(QStringLiteral("_V."));
    if (beforeMark.size() < 2)
        return QString();
    // Anchored at both ends: "$" would also accept a line break after the digits.
    static const QRegularExpression versionCode(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{6}")));
    const QString candidate = beforeMark.at(0);
    // Only exactly six hex digits pass, and they are upper-case because the name was upper-cased.
    return versionCode.match(candidate).hasMatch() ? candidate : QString();
}

int Device::parseFirmwareDevice(const QString &name)
{
    const QStringList parts = upperParts(name, QStringLiteral("_"));
    if (parts.size() < 3)
        return 0;
    const QString &kind = parts.at(1);
    // The part is upper-cased, so node and NODE both give 2. A name with fewer than three parts is
    // refused even when its second part matches.
    if (kind == QLatin1String("BASE"))
        return 1;
    if (kind == QLatin1String("NODE"))
        return 2;
    if (kind == QLatin1String("TM"))
        return 3;
    return 0;
}
