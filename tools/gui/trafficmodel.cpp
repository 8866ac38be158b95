#include "trafficmodel.h"

#include <QBrush>
#include <QColor>

namespace {

QString direction(const TrafficEntry &entry)
{
    return entry.sent ? QStringLiteral(">>") : QStringLiteral("<<");
}

} // namespace

TrafficModel::TrafficModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TrafficModel::setCapacity(int frames)
{
    capacity = qMax(1, frames);
    append({});
}

void TrafficModel::append(const QList<TrafficEntry> &incoming)
{
    if (!incoming.isEmpty()) {
        beginInsertRows(QModelIndex(), entries.size(), entries.size() + incoming.size() - 1);
        entries += incoming;
        endInsertRows();
    }
    const int excess = entries.size() - capacity;
    if (excess > 0) {
        beginRemoveRows(QModelIndex(), 0, excess - 1);
        entries.erase(entries.begin(), entries.begin() + excess);
        endRemoveRows();
    }
}

void TrafficModel::clear()
{
    beginResetModel();
    entries.clear();
    endResetModel();
}

const TrafficEntry &TrafficModel::entry(int row) const
{
    return entries.at(row);
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : entries.size();
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries.size())
        return QVariant();
    const TrafficEntry &e = entries.at(index.row());
    if (role == Qt::ForegroundRole && index.column() == ColumnDirection)
        return QBrush(e.sent ? QColor(0x1f, 0x5f, 0xbf) : QColor(0x1f, 0x7f, 0x3f));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case ColumnTime:
        return e.time.toString(QStringLiteral("HH:mm:ss.zzz"));
    case ColumnDirection:
        return direction(e);
    case ColumnDevice:
        return e.device;
    case ColumnCode:
        return e.code;
    case ColumnSummary:
        return e.summary;
    }
    return QVariant();
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const titles[] = {"Time", "Dir", "Device", "Code", "Summary"};
    return section >= 0 && section < ColumnCount ? tr(titles[section]) : QVariant();
}

QString TrafficModel::line(const TrafficEntry &entry)
{
    return QStringLiteral("%1 %2 %3 %4 %5 | %6")
        .arg(entry.time.toString(Qt::ISODateWithMs), direction(entry), entry.device, entry.code, entry.summary,
             QString::fromLatin1(entry.bytes.toHex(' ').toUpper()));
}
