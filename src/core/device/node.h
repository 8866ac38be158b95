#ifndef PARKLINK_NODE_H
#define PARKLINK_NODE_H

#include <QByteArray>
#include <QString>

#include "core/device/device.h"

/// \file
/// The node device.

/// A parking detector or lock: its 116-byte parameter block (writable at
/// offsets 8..84), its 42-byte running-status block (registers 1024..1065),
/// the text of the frames it sends on its own and of its register pages.
class Node : public Device
{
    Q_OBJECT
public:
    /// Constructs a node with the factory defaults of the members.
    Node();

    /// Always DEVICE_NODE.
    DeviceType getType() override;

    /// The block selected by `writeMode`: offsets 8..29 (22 bytes), 30..84
    /// (55 bytes) or 8..84 (77 bytes). The parameters must have been read
    /// first: the bytes this class does not model come back from `config`,
    /// and building without them is a programming error (fatal assertion),
    /// as is a `stationId` that is not 4 characters long.
    QByteArray buildConfigCmd() override;
    /// Decodes a parameter block of at least 116 bytes into the members and
    /// into text; a shorter block changes nothing and gives an empty text.
    QString parseConfig(QByteArray &block) override;
    /// Text of a running-status block (running time, car presence, voltage,
    /// magnetic values, signal strength, calibration); updates `voltage`.
    /// Missing bytes read as 0.
    QString parseStatus(QByteArray &block) override;

    /// The generic header text plus the node's own reading of the frame
    /// (parking changes, traffic counts, heartbeats, self-reports).
    /// A heartbeat updates `voltage`, a self-report `workType`.
    FrameAnalysis analysisFrame(FrameStruct frame);

    /// Text of a page of node registers whose first byte is register
    /// `start`: one line per register field the page covers completely.
    static QString displayCache(int start, const QByteArray &bytes);
    /// Whole cache-read replies stay available under their own signature.
    using Device::displayCache;

    /// Radio kind, sensor variant and flash size of a hardware-type byte,
    /// for example 0x45 gives 【无线433】（静态专用）地磁 + 微波（128K）.
    static QString parseHardware(unsigned char value);

    /// Stores raw tenths of a volt as `voltage` and returns it in volts.
    double getVoltage(int raw);

    int writeMode = 0;          ///< Part of the block a WriteTask writes: 0 offsets 8..29, 1 offsets 30..84, 2 both.
    QString stationId = QStringLiteral("0000"); ///< ID of the station the node runs under, 4 hex digits.
    int workType = 0;           ///< Work type, index into NODE_WORK_TYPES (1 static parking, 2 traffic details).
    unsigned char workSubType = 0; ///< High nibble of offset 24, written back unchanged.
    int frequency = 420300;     ///< Carrier frequency in kHz.
    int airRate = 5;            ///< Air rate, index into AIR_RATES.
    int heartbeat = 300;        ///< Heartbeat period in seconds.
    unsigned char optionFlags = 0; ///< Offset 26: bit 7 speed calculation, bit 6 camera capture, bits 0..4 their channel minus 1.
    int channel = 256;          ///< Parking space or adapter-board channel, 1 to 256.
    QByteArray configTail;      ///< Offsets 30..84 (55 bytes), written back unchanged.
    double voltage = 0;         ///< Last decoded supply voltage in volts.
    QByteArray config;          ///< The whole parameter block as last parsed.
};

#endif // PARKLINK_NODE_H
