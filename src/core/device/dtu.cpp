/*
 * Decodes a DTU parameter block into members and turns its status bytes into text. parseConfig()
 * keeps the fields at offsets 12 to 27, and buildConfigCmd() writes them back as a 20-byte block
 * laid out like offsets 12 to 31, with 0xFF at every offset the host may not change.
 */
#include "core/device/dtu.h"

#include <iterator>

#include "core/common/helper.h"
#include "core/device/blockreader.h"

using namespace BlockReader;

namespace {

const int BYTES24_LENGTH = 4;

// Registers the module does not let the host change are written as 0xFF.
const char UNUSED_REGISTER = char(0xFF);

QString interfaceLine(const char *label, unsigned char status)
{
    return QStringLiteral("\n%1").arg(QString::fromUtf8(label))
           + ((status & 0x01) ? QStringLiteral("硬件存在") : QStringLiteral("硬件不存在")) + QStringLiteral("  ")
           + ((status & 0x02) ? QStringLiteral("初始化成功") : QStringLiteral("初始化失败"));
}

} // namespace

DtuFieldByte DtuFieldByte::fromByte(unsigned char value)
{
    DtuFieldByte fields;
    fields.bits0to3 = value & 0x0F;
    fields.bits4to5 = (value >> 4) & 0x03;
    fields.bit6 = (value >> 6) & 0x01;
    return fields;
}

unsigned char DtuFieldByte::toByte() const
{
    // Bit 7 is always set here and fromByte() drops it, so a read byte 0x25 is written back as
    // 0xA5. bits0to3 = 5, bits4to5 = 2 and bit6 = 1 give 0xE5.
    return 0x80 | ((bit6 & 0x01) << 6) | ((bits4to5 & 0x03) << 4) | (bits0to3 & 0x0F);
}

Dtu::Dtu() = default;

DeviceType Dtu::getType()
{
    return DEVICE_DTU;
}

QString Dtu::parseConfig(QByteArray &block)
{
    // A short block leaves zeros in these members, since missing bytes read as 0.
    value12 = uintAt(block, 12, 4);
    value16 = byteAt(block, 16);
    value18 = byteAt(block, 18);
    fields20 = DtuFieldByte::fromByte(byteAt(block, 20));
    fields21 = DtuFieldByte::fromByte(byteAt(block, 21));
    fields22 = DtuFieldByte::fromByte(byteAt(block, 22));
    bytes24 = block.mid(24, BYTES24_LENGTH);
    // The firmware version at offsets 1 to 3, the serial at 5 to 7 and the ID at 9 to 11 are only
    // shown; buildConfigCmd() writes none of them back.
    return QStringLiteral("透传模块ID：0x") + hexAt(block, 9, 3) + QStringLiteral("\n序列号：0x") + hexAt(block, 5, 3)
           + QStringLiteral("\n固件版本号：0x") + hexAt(block, 1, 3);
}

QByteArray Dtu::buildConfigCmd()
{
    QByteArray block = Helper::uint2ByteArray(value12, 4);
    block += static_cast<char>(value16);
    block += UNUSED_REGISTER;
    block += static_cast<char>(value18);
    block += UNUSED_REGISTER;
    block += static_cast<char>(fields20.toByte());
    block += static_cast<char>(fields21.toByte());
    block += static_cast<char>(fields22.toByte());
    block += UNUSED_REGISTER;
    // A short block read leaves fewer bytes here; the write must still put
    // exactly four bytes at registers 24..27 so the rest stays in place.
    block += bytes24.leftJustified(BYTES24_LENGTH, '\0', true);
    block += QByteArray(4, UNUSED_REGISTER);
    return block;
}

QString Dtu::parseStatus(QByteArray &block)
{
    static const char *const labels[] = {"无线串口    ", "蓝牙模块    ", "RS232      ", "USB串口    "};
    QString text;
    for (int i = 0; i < int(std::size(labels)); ++i)
        text += interfaceLine(labels[i], byteAt(block, i));
    return text;
}
