#ifndef PARKLINK_DEVICEMANAGER_H
#define PARKLINK_DEVICEMANAGER_H

#include <QHash>
#include <QObject>
#include <QString>

#include <parklink/core/device/device.h>

// Hands out exactly one device object per kind and ID, so whatever a task
// decodes into a device is still there for the next task. Devices are
// created on first look-up and never deleted: every Device* handed out
// stays valid for the rest of the process.
class DeviceManager : public QObject
{
    Q_OBJECT
public:
    DeviceManager();

    // A 4-character station ID; an empty ID means station 0000.
    Device *getStation(QString id);
    // A 6-character node ID, in either case.
    Device *getNode(QString id);
    // A 6-character DTU ID, in either case.
    Device *getDtu(QString id);

private:
    QHash<QString, Device *> stations;
    QHash<QString, Device *> nodes;
    QHash<QString, Device *> dtus;
};

#endif // PARKLINK_DEVICEMANAGER_H
