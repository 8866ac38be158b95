#ifndef PARKLINK_GUI_DEVICEREF_H
#define PARKLINK_GUI_DEVICEREF_H

#include <QString>

#include "core/protocol/protocolparser.h"

// A device as the window names it: its kind, its ID and, for a node behind
// a station, the station that relays to it.
struct DeviceRef {
    DeviceType kind = DEVICE_STATION;
    QString id;
    QString via;

    bool isValid() const { return !id.isEmpty(); }
    bool operator==(const DeviceRef &other) const
    {
        return kind == other.kind && id == other.id && via == other.via;
    }
};

#endif // PARKLINK_GUI_DEVICEREF_H
