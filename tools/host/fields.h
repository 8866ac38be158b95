#ifndef PARKLINK_HOST_FIELDS_H
#define PARKLINK_HOST_FIELDS_H

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/protocol/protocolparser.h"

class Device;

// One FIELD=VALUE of the write command, checked and ready to be applied to
// the device once its parameters have been read.
struct FieldChange {
    QString name;
    QString value;   // as it is written ("10.0.0.5" for "010.0.0.5")
    std::function<void(Device *device)> apply;
};

// A part of a bit field's byte: a switch when it is one bit wide, else a
// number.
struct FieldBits {
    int shift = 0;
    int width = 1;
    const char *label = "";   // in English; translated in the context "WritableField"
    int offset = 0;           // added to the bits when shown: a channel held as channel - 1
};

// One writable field of a device kind as a form shows it; the same table
// serves `parklink write` and its help.
struct WritableField {
    enum Kind {
        Integer,    // a number within [min, max]; an index into `choices` where there are any
        Ipv4,       // dotted IPv4 address
        StationId,  // 4 hex digits
        Bytes4      // 4 bytes as 8 hex digits
    };

    DeviceType deviceKind = DEVICE_STATION;
    QString name;           // as FIELD=VALUE names it: "heartbeat"
    QString label;          // as a form names it, with its unit: "Heartbeat period (s)"; in English,
                            // translated in the context "WritableField"
    QString help;           // "heartbeat period, seconds"
    Kind kind = Integer;
    qint64 min = 0;
    qint64 max = 0;
    QStringList choices;    // what each value means, for a field that selects from a list
    QString form;           // "0..65535", "A.B.C.D", "HHHH", "HHHHHHHH"
    QList<FieldBits> bits;  // the named parts of a bit field; empty for other fields
};

// The writable fields of a kind, in the order of its parameter block.
QList<WritableField> writableFields(DeviceType kind);
// The field's value in a device (as its read left it), as the text a
// FIELD=VALUE would give; empty for a field the device's kind lacks.
QString fieldValue(Device *device, const QString &name);
// Empty when `text` is a valid value of the field; otherwise why not, in
// one line.
QString checkFieldValue(DeviceType kind, const QString &name, const QString &text);

// Parses FIELD=VALUE words for a device kind. Throws UsageError naming the
// valid fields or the valid range, with the field it is about.
QList<FieldChange> parseFieldChanges(DeviceType kind, const QStringList &assignments);

// The writable fields of every kind, for the write command's help.
QString fieldHelp();

#endif // PARKLINK_HOST_FIELDS_H
