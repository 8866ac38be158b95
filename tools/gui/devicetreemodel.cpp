#include "devicetreemodel.h"

#include "core/device/device.h"

namespace {

constexpr int KindRole = Qt::UserRole + 1;
constexpr int IdRole = Qt::UserRole + 2;

QString label(const DeviceRef &device)
{
    return QStringLiteral("%1 %2").arg(getDeviceName(device.kind), device.id);
}

} // namespace

DeviceTreeModel::DeviceTreeModel(QObject *parent)
    : QStandardItemModel(0, ColumnCount, parent)
{
    setHorizontalHeaderLabels({tr("Device"), tr("Last seen"), tr("Voltage"), tr("Firmware")});
}

QModelIndex DeviceTreeModel::note(const DeviceRef &device)
{
    QStandardItem *item = find(device.kind, device.id);
    QStandardItem *station = nullptr;
    if (device.kind == DEVICE_NODE && !device.via.isEmpty())
        station = itemFromIndex(note({DEVICE_STATION, device.via, QString()}));
    QStandardItem *wantedParent = station != nullptr ? station : invisibleRootItem();
    if (item != nullptr) {
        QStandardItem *parent = item->parent() != nullptr ? item->parent() : invisibleRootItem();
        // A node first seen on its own may later show up behind a station;
        // a direct frame from it never takes it away from its station again.
        if (station == nullptr || parent == wantedParent)
            return item->index();
        wantedParent->appendRow(parent->takeRow(item->row()));
        return item->index();
    }
    const QList<QStandardItem *> row = makeRow(device);
    wantedParent->appendRow(row);
    return row.first()->index();
}

void DeviceTreeModel::noteSeen(const DeviceRef &device, const QDateTime &when)
{
    note(device);
    setCell(device, ColumnLastSeen, when.toString(QStringLiteral("HH:mm:ss")));
}

void DeviceTreeModel::noteVoltage(const DeviceRef &device, double volts)
{
    note(device);
    setCell(device, ColumnVoltage, QStringLiteral("%1 V").arg(volts, 0, 'f', 1));
}

void DeviceTreeModel::noteFirmware(const DeviceRef &device, const QString &version)
{
    note(device);
    setCell(device, ColumnFirmware, version);
}

QModelIndex DeviceTreeModel::indexOf(const DeviceRef &device) const
{
    QStandardItem *item = find(device.kind, device.id);
    return item != nullptr ? item->index() : QModelIndex();
}

DeviceRef DeviceTreeModel::deviceAt(const QModelIndex &index) const
{
    const QModelIndex first = index.siblingAtColumn(ColumnDevice);
    QStandardItem *item = itemFromIndex(first);
    if (item == nullptr)
        return {};
    DeviceRef device{DeviceType(item->data(KindRole).toInt()), item->data(IdRole).toString(), QString()};
    if (item->parent() != nullptr)
        device.via = item->parent()->data(IdRole).toString();
    return device;
}

QStandardItem *DeviceTreeModel::find(DeviceType kind, const QString &id) const
{
    const QModelIndexList hits = match(index(0, ColumnDevice), IdRole, id, -1,
                                       Qt::MatchFixedString | Qt::MatchRecursive);
    for (const QModelIndex &hit : hits) {
        if (hit.data(KindRole).toInt() == kind)
            return itemFromIndex(hit);
    }
    return nullptr;
}

QList<QStandardItem *> DeviceTreeModel::makeRow(const DeviceRef &device) const
{
    auto *name = new QStandardItem(label(device));
    name->setData(int(device.kind), KindRole);
    name->setData(device.id, IdRole);
    QList<QStandardItem *> row{name};
    for (int column = ColumnLastSeen; column < ColumnCount; ++column)
        row << new QStandardItem;
    for (QStandardItem *cell : row)
        cell->setEditable(false);
    return row;
}

void DeviceTreeModel::setCell(const DeviceRef &device, int column, const QString &text)
{
    QStandardItem *item = find(device.kind, device.id);
    if (item == nullptr)
        return;
    QStandardItem *parent = item->parent() != nullptr ? item->parent() : invisibleRootItem();
    parent->child(item->row(), column)->setText(text);
}
