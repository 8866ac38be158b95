#ifndef PARKLINK_GUI_DEVICETREEMODEL_H
#define PARKLINK_GUI_DEVICETREEMODEL_H

#include <QDateTime>
#include <QHash>
#include <QStandardItemModel>

#include "commandrequest.h"
#include "deviceref.h"

struct HeardDevice;

// The devices the window knows of: stations with the nodes behind them,
// direct nodes and DTUs, each with what is known about it. Filled by scans,
// by the frames that pass and by hand. Devices are found by kind and ID in
// constant time, however many stations report.
class DeviceTreeModel : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Column { ColumnDevice, ColumnLastSeen, ColumnVoltage, ColumnFirmware, ColumnCount };

    explicit DeviceTreeModel(QObject *parent = nullptr);

    // Finds the device or adds it; a node with a station goes under it (the
    // station is added as well), and a node that turns out to sit behind a
    // station moves there.
    QModelIndex note(const DeviceRef &device);
    // Devices heard on the link, with the time their frame arrived.
    void noteSightings(const QList<HeardDevice> &sightings);
    void noteSeen(const DeviceRef &device, const QDateTime &when);
    void noteVoltage(const DeviceRef &device, double volts);
    void noteFirmware(const DeviceRef &device, const QString &version);
    // The device's firmware is no longer what the list says (after an
    // upgrade): the column is emptied until it is read again.
    void forgetFirmware(const DeviceRef &device);
    // The device answers to a new ID now: its entry (with the nodes behind
    // a station) carries the new one.
    void changeId(const DeviceRef &device, const QString &newId);
    // What a command that went through changed about its device: a new ID,
    // a firmware the list does not know yet.
    void noteCommandDone(const CommandRequest &request);
    // Takes the device off the list, with the nodes behind a station.
    void remove(const DeviceRef &device);

    QModelIndex indexOf(const DeviceRef &device) const;
    DeviceRef deviceAt(const QModelIndex &index) const;

private:
    static QString keyOf(DeviceType kind, const QString &id);
    QStandardItem *find(DeviceType kind, const QString &id) const;
    // The ID had left the list by `when`.
    bool wasGone(DeviceType kind, const QString &id, const QDateTime &when) const;
    QList<QStandardItem *> makeRow(const DeviceRef &device);
    void setCell(const DeviceRef &device, int column, const QString &text);
    void forget(QStandardItem *item);

    QHash<QString, QStandardItem *> byKey;   // the Device column's item, by kind and ID
    // When an ID left the list (removed, or changed to another): its frames
    // from before then, still on their way to the window, do not bring it
    // back.
    QHash<QString, QDateTime> goneSince;
};

#endif // PARKLINK_GUI_DEVICETREEMODEL_H
