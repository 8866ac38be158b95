/*
 * Keeps the device tree as a QStandardItemModel whose Device-column item carries the kind and ID
 * in its own roles, with a hash from a kind-and-ID key to that item for direct lookup. note()
 * creates or moves rows, the other note methods fill the remaining columns through setCell(), and
 * changeId() and remove() re-key or drop entries. Each ID that leaves the list is stamped in
 * goneSince, and noteSightings() drops frames dated no later than that stamp, so late traffic does
 * not bring a removed or renamed device back.
 */
#include "devicetreemodel.h"

#include "argcheck.h"
#include "traffictap.h"
#include "core/device/device.h"

namespace {

constexpr int KindRole = Qt::UserRole + 1;
constexpr int IdRole = Qt::UserRole + 2;

QString label(DeviceType kind, const QString &id)
{
    return QStringLiteral("%1 %2").arg(getDeviceName(kind), id);
}

QStandardItem *parentOf(QStandardItem *item, QStandardItem *root)
{
    // Top-level items report no parent, so the invisible root stands in for them; row operations
    // need the item that actually holds the row.
    return item->parent() != nullptr ? item->parent() : root;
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
        QStandardItem *parent = parentOf(item, invisibleRootItem());
        // A node first seen on its own may later show up behind a station;
        // a direct frame from it never takes it away from its station again.
        if (station == nullptr || parent == wantedParent)
            return item->index();
        // takeRow lifts every column of the row and the items survive the move, so the pointers in
        // byKey stay valid.
        wantedParent->appendRow(parent->takeRow(item->row()));
        return item->index();
    }
    const QList<QStandardItem *> row = makeRow(device);
    wantedParent->appendRow(row);
    return row.first()->index();
}

void DeviceTreeModel::noteSightings(const QList<HeardDevice> &sightings)
{
    for (const HeardDevice &sighting : sightings) {
        const DeviceRef &device = sighting.device;
        // A frame stamped at or before the removal of the device, or of its station, is skipped
        // entirely.
        if (wasGone(device.kind, device.id, sighting.when) || wasGone(DEVICE_STATION, device.via, sighting.when))
            continue;
        noteSeen(sighting.device, sighting.when);
        // A voltage of zero or less counts as not reported and leaves the column as it was.
        if (sighting.volts > 0)
            noteVoltage(sighting.device, sighting.volts);
    }
}

void DeviceTreeModel::noteSeen(const DeviceRef &device, const QDateTime &when)
{
    note(device);
    setCell(device, ColumnLastSeen, when.toString(QStringLiteral("HH:mm:ss")));
}

void DeviceTreeModel::noteVoltage(const DeviceRef &device, double volts)
{
    note(device);
    // One decimal: 12.34 becomes "12.3 V".
    setCell(device, ColumnVoltage, QStringLiteral("%1 V").arg(volts, 0, 'f', 1));
}

void DeviceTreeModel::noteFirmware(const DeviceRef &device, const QString &version)
{
    note(device);
    setCell(device, ColumnFirmware, version);
}

void DeviceTreeModel::forgetFirmware(const DeviceRef &device)
{
    // Unlike the other setters it does not call note(), so a device not on the list stays off it.
    setCell(device, ColumnFirmware, QString());
}

void DeviceTreeModel::changeId(const DeviceRef &device, const QString &newId)
{
    QStandardItem *item = find(device.kind, device.id);
    if (item == nullptr || newId == device.id)
        return;
    // A device already listed under the new ID is the same one: the old
    // entry goes.
    if (find(device.kind, newId) != nullptr) {
        remove(device);
        return;
    }
    // The old key is stamped gone so that frames still carrying the old ID do not add it back as a
    // second entry.
    byKey.remove(keyOf(device.kind, device.id));
    goneSince.insert(keyOf(device.kind, device.id), QDateTime::currentDateTime());
    byKey.insert(keyOf(device.kind, newId), item);
    // Nodes behind a station take their via from this role in deviceAt(), so they follow the new
    // ID without being touched.
    item->setData(newId, IdRole);
    item->setText(label(device.kind, newId));
}

void DeviceTreeModel::noteCommandDone(const CommandRequest &request)
{
    const bool changesId = request.command == QLatin1String("change-id");
    if (!changesId && request.command != QLatin1String("upgrade"))
        return;
    // Both name the device as KIND ID first.
    DeviceRef device;
    try {
        // parseKind throws UsageError for an unknown kind; such a request changes nothing here.
        device = {parseKind(request.args.value(0)), request.args.value(1), QString()};
    } catch (const UsageError &) {
        return;
    }
    if (changesId)
        changeId(device, request.args.value(2).toUpper());
    else
        forgetFirmware(device);
}

void DeviceTreeModel::remove(const DeviceRef &device)
{
    QStandardItem *item = find(device.kind, device.id);
    if (item == nullptr)
        return;
    // forget() must run first, because removeRow deletes the items whose data it reads to build
    // the keys.
    forget(item);
    parentOf(item, invisibleRootItem())->removeRow(item->row());
}

QModelIndex DeviceTreeModel::indexOf(const DeviceRef &device) const
{
    QStandardItem *item = find(device.kind, device.id);
    return item != nullptr ? item->index() : QModelIndex();
}

DeviceRef DeviceTreeModel::deviceAt(const QModelIndex &index) const
{
    // Any column of a row resolves to the device in that row.
    const QModelIndex first = index.siblingAtColumn(ColumnDevice);
    QStandardItem *item = itemFromIndex(first);
    if (item == nullptr)
        return {};
    DeviceRef device{DeviceType(item->data(KindRole).toInt()), item->data(IdRole).toString(), QString()};
    if (item->parent() != nullptr)
        device.via = item->parent()->data(IdRole).toString();
    return device;
}

QString DeviceTreeModel::keyOf(DeviceType kind, const QString &id)
{
    // The kind as a number, a space and the upper-cased ID, so lookup ignores the ID's case: kind
    // 3 with ID "ab12" gives "3 AB12".
    return QString::number(int(kind)) + QLatin1Char(' ') + id.toUpper();
}

bool DeviceTreeModel::wasGone(DeviceType kind, const QString &id, const QDateTime &when) const
{
    const auto gone = goneSince.constFind(keyOf(kind, id));
    // Equal times count as gone; only a frame strictly later than the stamp gets through.
    return gone != goneSince.cend() && when <= gone.value();
}

QStandardItem *DeviceTreeModel::find(DeviceType kind, const QString &id) const
{
    return byKey.value(keyOf(kind, id));
}

QList<QStandardItem *> DeviceTreeModel::makeRow(const DeviceRef &device)
{
    auto *name = new QStandardItem(label(device.kind, device.id));
    name->setData(int(device.kind), KindRole);
    name->setData(device.id, IdRole);
    byKey.insert(keyOf(device.kind, device.id), name);
    QList<QStandardItem *> row{name};
    // One empty cell for each column after Device, so each row holds ColumnCount items.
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
    QStandardItem *cell = parentOf(item, invisibleRootItem())->child(item->row(), column);
    // An unchanged text would still repaint the row.
    if (cell->text() != text)
        cell->setText(text);
}

// Drops the item and the rows under it from the index.
void DeviceTreeModel::forget(QStandardItem *item)
{
    for (int row = 0; row < item->rowCount(); ++row)
        forget(item->child(row));
    const QString key = keyOf(DeviceType(item->data(KindRole).toInt()), item->data(IdRole).toString());
    byKey.remove(key);
    goneSince.insert(key, QDateTime::currentDateTime());
}
