#ifndef PARKLINK_DEVICE_H
#define PARKLINK_DEVICE_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include "core/protocol/protocolparser.h"

/// \file
/// The device base class, the decoded-frame record and device names.

/// A frame decoded into readable text for the host's views and logs.
/// A fresh record has -1 in its numbers and empty texts.
struct FrameAnalysis {
    int seq = -1;        ///< Sequence number: low 5 bits of data byte 0 (0 to 31); 0 without data.
    int resendSeq = -1;  ///< Resend number: data byte 0 shifted right by 5 (0 to 7); 0 without data.
    int position = -1;   ///< 1-based parking space or channel a node frame reports, -1 when none.
    QString code;        ///< Function code as two upper-case hex digits, such as "A2".
    QString name;        ///< Function code label, from ProtocolParser::parseFunctionCode().
    QString detail;      ///< Multi-line text: the header block plus the device's own lines.
    QString summary;     ///< One-line text, filled by Node and Station; empty from Device.
};

/// Display name of a device type: "基站" (station), "节点" (node) or
/// "透传模块" (DTU); empty for an unknown type.
QString getDeviceName(DeviceType type);

/// What every device shares: ID, serial number and firmware versions, the
/// four operations each kind supplies, and the generic frame header text.
///
/// Device objects come from DeviceManager, which creates one per kind and
/// ID and never deletes it; tasks are built with a Device* and decode what
/// they read into it. The data members are public: the host reads them
/// after a read task and edits them before a write task.
class Device : public QObject
{
    Q_OBJECT
public:
    /// Constructs a device with empty texts; DeviceManager sets the ID.
    Device() = default;

    /// The kind of this device: DEVICE_STATION, DEVICE_NODE or DEVICE_DTU.
    virtual DeviceType getType() = 0;
    /// The parameter block a WriteTask writes, built from the members.
    virtual QByteArray buildConfigCmd() = 0;
    /// Decodes a parameter block read from the device into the members and
    /// returns it as readable text, one field a line.
    virtual QString parseConfig(QByteArray &block) = 0;
    /// Decodes a running-status block into readable text.
    virtual QString parseStatus(QByteArray &block) = 0;

    /// "<device name> <id> " (with the trailing blank), the prefix of every
    /// task message, for example "节点 00A1B2 ".
    QString getDesc();

    /// The generic reading of any frame: sequence numbers, code, name and
    /// the header block in `detail`. Node and Station add their own lines.
    FrameAnalysis analysisFrame(FrameStruct frame);

    /// Text of a whole cache-read reply (sequence byte, big-endian start,
    /// big-endian count, register bytes) of a station (type 1) or a node
    /// (type 2): one line per register field the page covers. Only the line
    /// "数据帧不完整" when the count does not match the bytes; empty for
    /// another type.
    static QString displayCache(DeviceType type, const QByteArray &reply);

    /// What a firmware image is built for, from the fifth character of its
    /// 6-character version code (for example "4G" or "云锁Ⅰ型"); "其他" for
    /// an unknown character, empty for a code of another length or an
    /// unknown device type.
    static QString parseFirmwareUse(DeviceType type, QString version);
    /// Firmware kind of an image file name such as KT_NODE_F.V_010203_V.bin:
    /// 1 for 'B' (boot), 2 for 'F' (function) as the first letter of the
    /// third "_" part, 0 otherwise.
    static int parseFirmwareType(const QString &name);
    /// The 6 upper-case hex digits between ".V_" and "_V." of a firmware
    /// file name; empty when there are none.
    static QString parseFirmwareVersion(const QString &name);
    /// Device kind of a firmware file name from its second "_" part:
    /// 1 for BASE (station), 2 for NODE, 3 for TM (DTU), 0 otherwise.
    static int parseFirmwareDevice(const QString &name);

    /// Device ID as upper-case hex text: 4 characters for a station,
    /// 6 for a node or a DTU.
    QString id;
    /// Serial number as hex text, filled by parseConfig().
    QString serialNumber;
    /// Function (application) firmware version, 6 hex digits, filled by parseConfig().
    QString appVersion;
    /// Boot firmware version, 6 hex digits, filled by parseConfig().
    QString bootVersion;
};

#endif // PARKLINK_DEVICE_H
