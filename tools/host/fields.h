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

// Parses FIELD=VALUE words for a device kind. Throws UsageError naming the
// valid fields or the valid range.
QList<FieldChange> parseFieldChanges(DeviceType kind, const QStringList &assignments);

// The writable fields of every kind, for the write command's help.
QString fieldHelp();

#endif // PARKLINK_HOST_FIELDS_H
