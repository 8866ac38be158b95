#ifndef PARKLINK_DEVICEMANAGER_H
#define PARKLINK_DEVICEMANAGER_H

#include <QHash>
#include <QObject>
#include <QString>

#include "core/device/device.h"

/// \file
/// The device registry.

/// Hands out exactly one device object per kind and ID, so whatever a task
/// decodes into a device is still there for the next task. Devices are
/// created on first look-up and never deleted: every Device* handed out
/// stays valid for the rest of the process.
///
/// The task service owns the one registry; a host reaches it through
/// ZIVAvovada::getDeviceManager(). IDs are hex text in either case and are
/// stored upper-cased, so "00a1b2" and "00A1B2" give the same node. A wrong
/// ID length is a programming error (fatal assertion): check IDs first.
class DeviceManager : public QObject
{
    Q_OBJECT
public:
    /// Constructs an empty registry.
    DeviceManager();

    /// The Station with this 4-character ID; an empty ID means station 0000.
    Device *getStation(QString id);
    /// The Node with this 6-character ID, in either case.
    Device *getNode(QString id);
    /// The Dtu with this 6-character ID, in either case.
    Device *getDtu(QString id);

private:
    QHash<QString, Device *> stations;
    QHash<QString, Device *> nodes;
    QHash<QString, Device *> dtus;
};

#endif // PARKLINK_DEVICEMANAGER_H
