#ifndef PARKLINK_DTU_H
#define PARKLINK_DTU_H

#include <QByteArray>
#include <QString>

#include <parklink/core/device/device.h>

// One settings byte of a DTU, held as its three bit fields. Bit 7 is not
// kept: the module expects it set on every write.
struct DtuFieldByte {
    unsigned char bits0to3 = 0;
    unsigned char bits4to5 = 0;
    unsigned char bit6 = 0;

    static DtuFieldByte fromByte(unsigned char value);
    // The fields masked to their widths, with bit 7 set.
    unsigned char toByte() const;
};

// A transparent-transmission module: a 30-byte parameter block (writable at
// registers 12..31) whose settings are carried from a read to a write as
// numbers, and four interface status bytes.
class Dtu : public Device
{
    Q_OBJECT
public:
    Dtu();

    DeviceType getType() override;

    // The 20 bytes written at register 12; needs no prior read.
    QByteArray buildConfigCmd() override;
    // Reads the settings from a parameter block (missing bytes read as 0)
    // and names the module's ID, serial number and firmware version.
    QString parseConfig(QByteArray &block) override;
    // Presence and initialisation of the radio serial link, the Bluetooth
    // module, the RS232 port and the USB serial port.
    QString parseStatus(QByteArray &block) override;

    quint32 value12 = 0;        // registers 12..15
    int value16 = 0;            // register 16
    int value18 = 0;            // register 18
    DtuFieldByte fields20;      // register 20
    DtuFieldByte fields21;      // register 21
    DtuFieldByte fields22;      // register 22
    QByteArray bytes24 = QByteArray(4, '\0'); // registers 24..27
};

#endif // PARKLINK_DTU_H
