#ifndef PARKLINK_DEVICE_H
#define PARKLINK_DEVICE_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <parklink/core/protocol/protocolparser.h>

// A frame decoded into readable text for the host's views and logs.
struct FrameAnalysis {
    int seq = -1;        // low 5 bits of data byte 0
    int resendSeq = -1;  // data byte 0 shifted right by 5
    int position = -1;   // 1-based position a node frame reports, -1 when none
    QString code;        // function code as "%02X"
    QString name;        // function code label
    QString detail;      // header block plus the device's own lines
    QString summary;     // one line, filled by the device kinds
};

// Display name of a device type; empty for an unknown type.
QString getDeviceName(DeviceType type);

// What every device shares: ID, serial number and firmware versions, the
// four operations each kind supplies, and the generic frame header text.
class Device : public QObject
{
    Q_OBJECT
public:
    Device() = default;

    virtual DeviceType getType() = 0;
    virtual QByteArray buildConfigCmd() = 0;
    virtual QString parseConfig(QByteArray &block) = 0;
    virtual QString parseStatus(QByteArray &block) = 0;

    // "<device name> <id> ", the prefix of every task message.
    QString getDesc();

    FrameAnalysis analysisFrame(FrameStruct frame);

    // Text of a whole cache-read reply (sequence byte, start, count, bytes)
    // of a station (type 1) or a node (type 2).
    static QString displayCache(DeviceType type, const QByteArray &reply);

    static QString parseFirmwareUse(DeviceType type, QString version);
    static int parseFirmwareType(const QString &name);
    static QString parseFirmwareVersion(const QString &name);
    static int parseFirmwareDevice(const QString &name);

    QString id;
    QString serialNumber;
    QString appVersion;
    QString bootVersion;
};

#endif // PARKLINK_DEVICE_H
