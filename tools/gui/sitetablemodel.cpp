#include "sitetablemodel.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>

#include <limits>

#include "commandtitle.h"

namespace {

QString localTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// A kind this program does not know (a file written by a newer one) shows
// as it is stored.
QString SiteTableModel::kindTitleOf(const QString &kind)
{
    DeviceType known = DEVICE_STATION;
    return SiteDatabase::kindOf(kind, &known) ? kindTitle(known) : kind;
}

// Soft enough to read black text on, in light and dark themes alike.
QColor SiteTableModel::troubleBackground()
{
    return QColor(255, 214, 204);
}

// Only what the table shows: parameters read again with the same values
// do not redraw a row.
bool SiteTableModel::Row::operator==(const Row &other) const
{
    const SiteDevice &mine = device;
    const SiteDevice &theirs = other.device;
    const bool sameVoltage = mine.voltage == theirs.voltage || (qIsNaN(mine.voltage) && qIsNaN(theirs.voltage));
    return mine.kind == theirs.kind && mine.id == theirs.id && mine.station == theirs.station
        && mine.appVersion == theirs.appVersion && mine.bootVersion == theirs.bootVersion && sameVoltage
        && mine.lastSeen == theirs.lastSeen && problems == other.problems;
}

SiteTableModel::SiteTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// The same devices in the same order (the usual refresh) change cells in
// place; anything else starts the table afresh.
void SiteTableModel::setRows(const QList<Row> &rows)
{
    if (!sameDevices(rows)) {
        beginResetModel();
        devices = rows;
        endResetModel();
        return;
    }
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row) == devices.at(row))
            continue;
        devices[row] = rows.at(row);
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

bool SiteTableModel::sameDevices(const QList<Row> &rows) const
{
    if (rows.size() != devices.size())
        return false;
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).device.kind != devices.at(row).device.kind
            || rows.at(row).device.id != devices.at(row).device.id)
            return false;
    }
    return true;
}

int SiteTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : devices.size();
}

int SiteTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SiteTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= devices.size())
        return QVariant();
    const Row &row = devices.at(index.row());
    const bool troubled = !row.problems.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColumnProblems)
            return row.problems.join(QStringLiteral("; "));
        return shown(row.device, index.column());
    case SortRole:
        return sortKey(row, index.column());
    case Qt::BackgroundRole:
        return troubled ? QVariant(troubleBackground()) : QVariant();
    case Qt::ForegroundRole:
        // The tint alone would leave a dark theme's light text unreadable.
        return troubled ? QVariant(QColor(Qt::black)) : QVariant();
    case Qt::ToolTipRole:
        return troubled ? QVariant(row.problems.join(QLatin1Char('\n'))) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == ColumnVoltage ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant SiteTableModel::shown(const SiteDevice &device, int column) const
{
    switch (column) {
    case ColumnKind:
        return kindTitleOf(device.kind);
    case ColumnId:
        return device.id;
    case ColumnStation:
        return device.station;
    case ColumnAppVersion:
        return device.appVersion;
    case ColumnBootVersion:
        return device.bootVersion;
    case ColumnVoltage:
        return qIsNaN(device.voltage) ? QString() : QLocale().toString(device.voltage, 'f', 2);
    case ColumnLastSeen:
        return device.lastSeen.isValid() ? localTime(device.lastSeen) : tr("never");
    default:
        return QVariant();
    }
}

QVariant SiteTableModel::sortKey(const Row &row, int column) const
{
    switch (column) {
    case ColumnKind: {
        // Stations, nodes, DTUs: as the file lists them, in any language.
        DeviceType kind = DEVICE_STATION;
        return SiteDatabase::kindOf(row.device.kind, &kind) ? int(kind) : int(DEVICE_DTU) + 1;
    }
    case ColumnVoltage:
        // Unknown below every real voltage.
        return qIsNaN(row.device.voltage) ? -1.0 : row.device.voltage;
    case ColumnLastSeen:
        // Never heard before the longest silent.
        return row.device.lastSeen.isValid() ? row.device.lastSeen.toMSecsSinceEpoch()
                                             : std::numeric_limits<qint64>::min();
    case ColumnProblems:
        return row.problems.size();
    default:
        return shown(row.device, column);
    }
}

QVariant SiteTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColumnKind:
        return tr("Kind");
    case ColumnId:
        return tr("ID");
    case ColumnStation:
        return tr("Station");
    case ColumnAppVersion:
        return tr("Firmware");
    case ColumnBootVersion:
        return tr("Boot loader");
    case ColumnVoltage:
        return tr("Voltage (V)");
    case ColumnLastSeen:
        return tr("Last seen");
    case ColumnProblems:
        return tr("Problems");
    default:
        return QVariant();
    }
}
