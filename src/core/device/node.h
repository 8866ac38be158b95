#ifndef PARKLINK_NODE_H
#define PARKLINK_NODE_H

#include <QByteArray>
#include <QString>

#include <parklink/core/device/device.h>

// A parking detector or lock: its 116-byte parameter block (writable at
// offsets 8..84), its 42-byte running-status block, the text of the frames
// it sends on its own and of its register pages.
class Node : public Device
{
    Q_OBJECT
public:
    Node();

    DeviceType getType() override;

    // The block selected by `writeMode`: offsets 8..29 (22 bytes), 30..84
    // (55 bytes) or 8..84 (77 bytes). The parameters must have been read
    // first: the bytes this class does not model come back from `config`.
    QByteArray buildConfigCmd() override;
    // Decodes a parameter block of at least 116 bytes into the members and
    // into text; a shorter block changes nothing and gives an empty text.
    QString parseConfig(QByteArray &block) override;
    // Text of a running-status block; updates `voltage`.
    QString parseStatus(QByteArray &block) override;

    // The generic header text plus the node's own reading of the frame.
    // A heartbeat updates `voltage`, a self-report `workType`.
    FrameAnalysis analysisFrame(FrameStruct frame);

    // Text of a page of node registers starting at register `start`.
    static QString displayCache(int start, const QByteArray &bytes);
    // Whole cache-read replies stay available under their own signature.
    using Device::displayCache;

    // Radio kind, sensor variant and flash size of a hardware-type byte.
    static QString parseHardware(unsigned char value);

    // Stores raw tenths of a volt as `voltage` and returns it.
    double getVoltage(int raw);

    int writeMode = 0;          // 0 offsets 8..29, 1 offsets 30..84, 2 both
    QString stationId = QStringLiteral("0000");
    int workType = 0;           // index into NODE_WORK_TYPES
    unsigned char workSubType = 0;
    int frequency = 420300;     // kHz
    int airRate = 5;            // index into AIR_RATES
    int heartbeat = 300;        // seconds
    unsigned char optionFlags = 0;
    int channel = 256;          // parking space or adapter-board channel
    QByteArray configTail;      // offsets 30..84, written back unchanged
    double voltage = 0;
    QByteArray config;          // the whole block as last parsed
};

#endif // PARKLINK_NODE_H
