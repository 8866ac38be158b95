#ifndef PARKLINK_DTU_H
#define PARKLINK_DTU_H

#include <QByteArray>
#include <QString>

#include "core/device/device.h"

/// \file
/// The DTU device.

/// One settings byte of a DTU, held as its three bit fields. Bit 7 is not
/// kept: the module expects it set on every write.
struct DtuFieldByte {
    unsigned char bits0to3 = 0; ///< Bits 0..3 (0 to 15).
    unsigned char bits4to5 = 0; ///< Bits 4..5 (0 to 3).
    unsigned char bit6 = 0;     ///< Bit 6 (0 or 1).

    /// Splits a settings byte into its fields; bit 7 is dropped.
    static DtuFieldByte fromByte(unsigned char value);
    /// The fields masked to their widths, with bit 7 set.
    unsigned char toByte() const;
};

/// A transparent-transmission module: a 30-byte parameter block (writable at
/// registers 12..31) whose settings are carried from a read to a write as
/// numbers, and four interface status bytes.
class Dtu : public Device
{
    Q_OBJECT
public:
    /// Constructs a DTU with all settings 0.
    Dtu();

    /// Always DEVICE_DTU.
    DeviceType getType() override;

    /// The 20 bytes written at register 12; needs no prior read.
    QByteArray buildConfigCmd() override;
    /// Reads the settings from a parameter block (missing bytes read as 0)
    /// and names the module's ID, serial number and firmware version. The
    /// Device members stay unchanged.
    QString parseConfig(QByteArray &block) override;
    /// Presence and initialisation of the radio serial link, the Bluetooth
    /// module, the RS232 port and the USB serial port.
    QString parseStatus(QByteArray &block) override;

    quint32 value12 = 0;        ///< Registers 12..15, big-endian.
    int value16 = 0;            ///< Register 16 (0 to 255).
    int value18 = 0;            ///< Register 18 (0 to 255).
    DtuFieldByte fields20;      ///< Register 20.
    DtuFieldByte fields21;      ///< Register 21.
    DtuFieldByte fields22;      ///< Register 22.
    QByteArray bytes24 = QByteArray(4, '\0'); ///< Registers 24..27, raw.
};

#endif // PARKLINK_DTU_H
