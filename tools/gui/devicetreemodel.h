#ifndef PARKLINK_GUI_DEVICETREEMODEL_H
#define PARKLINK_GUI_DEVICETREEMODEL_H

#include <QDateTime>
#include <QStandardItemModel>

#include "deviceref.h"

// The devices the window knows of: stations with the nodes behind them,
// direct nodes and DTUs, each with what is known about it. Filled by scans,
// by the frames that pass and by hand.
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
    void noteSeen(const DeviceRef &device, const QDateTime &when);
    void noteVoltage(const DeviceRef &device, double volts);
    void noteFirmware(const DeviceRef &device, const QString &version);

    QModelIndex indexOf(const DeviceRef &device) const;
    DeviceRef deviceAt(const QModelIndex &index) const;

private:
    QStandardItem *find(DeviceType kind, const QString &id) const;
    QList<QStandardItem *> makeRow(const DeviceRef &device) const;
    void setCell(const DeviceRef &device, int column, const QString &text);
};

#endif // PARKLINK_GUI_DEVICETREEMODEL_H
