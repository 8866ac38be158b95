/*
 * Holds the traffic list as a bounded table model for Qt views. append() numbers each incoming
 * frame, stamps the milliseconds since the frame before it, and adds the batch as one row
 * insertion. dropOldest() then trims the front so that no more than the capacity remains, adding
 * what it removed to the dropped count. setCapacity() and append() emit droppedChanged only when
 * that count moved, while clear() resets numbering, timing and the count and always emits it.
 * data() and headerData() turn each entry into the columns' texts, colour and alignment.
 */
#include "trafficmodel.h"

#include <QBrush>
#include <QColor>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Formats an interval as seconds with three-digit milliseconds: 1234 gives "+1.234" and 5 gives
// "+0.005". The -1 of a first frame gives an empty cell.
QString delta(qint64 ms)
{
    return ms < 0 ? QString() : QStringLiteral("+%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

TrafficModel::TrafficModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TrafficModel::setCapacity(int frames)
{
    // A capacity below one is raised to one. Shrinking the capacity drops the oldest rows at once,
    // and the signal goes out only when that removed rows.
    limit = qMax(1, frames);
    const quint64 before = droppedFrames;
    dropOldest();
    if (droppedFrames != before)
        emit droppedChanged(droppedFrames);
}

void TrafficModel::append(QList<TrafficEntry> incoming)
{
    if (incoming.isEmpty())
        return;
    // Numbers and intervals are set before any surplus is cut. Frames that never reach the list
    // still use up numbers and still serve as the previous frame for the next interval.
    for (TrafficEntry &entry : incoming) {
        entry.number = nextNumber++;
        entry.sincePrevious = lastTime.isValid() ? lastTime.msecsTo(entry.passage.time) : -1;
        lastTime = entry.passage.time;
    }
    const quint64 before = droppedFrames;
    // A batch larger than the list keeps only its newest frames.
    const int surplus = incoming.size() - limit;
    // Example: with a limit of 100 and a batch of 130, the last 100 are kept and 30 are added to
    // the dropped count before any row is inserted, so views never see rows that would be removed
    // at once.
    if (surplus > 0) {
        incoming.erase(incoming.begin(), incoming.begin() + surplus);
        droppedFrames += quint64(surplus);
    }
    // The whole batch is one insert notification, covering rows size to size+n-1, so a proxy or
    // view does its work once per batch and not once per frame.
    beginInsertRows(QModelIndex(), entries.size(), entries.size() + incoming.size() - 1);
    entries += incoming;
    endInsertRows();
    // This must follow the insertion, because the excess it removes is counted from entries that
    // already hold the new frames.
    dropOldest();
    if (droppedFrames != before)
        emit droppedChanged(droppedFrames);
}

void TrafficModel::dropOldest()
{
    const int excess = entries.size() - limit;
    if (excess <= 0)
        return;
    // The oldest rows are at the front, so the excess is always rows 0 to excess-1. For example,
    // 50003 rows with a limit of 50000 removes rows 0 to 2.
    beginRemoveRows(QModelIndex(), 0, excess - 1);
    entries.erase(entries.begin(), entries.begin() + excess);
    endRemoveRows();
    droppedFrames += quint64(excess);
}

void TrafficModel::clear()
{
    beginResetModel();
    // A cleared QList keeps nothing; swapping makes sure of it.
    QList<TrafficEntry>().swap(entries);
    endResetModel();
    // The counters reset after the reset notification. droppedChanged(0) is emitted even when
    // nothing had been dropped, so listeners always clear their dropped text.
    droppedFrames = 0;
    nextNumber = 1;
    lastTime = QDateTime();
    emit droppedChanged(0);
#ifdef __GLIBC__
    // The frames were many small blocks; without this the allocator keeps
    // their pages and the window's memory would not shrink after Clear.
    malloc_trim(0);
#endif
}

const TrafficEntry &TrafficModel::entry(int row) const
{
    // The row must be a source-model row from 0 to rowCount()-1. A proxy row is mapped back with
    // mapToSource first.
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
    // An index past the end yields no data instead of reading outside the list.
    if (!index.isValid() || index.row() >= entries.size())
        return QVariant();
    const TrafficEntry &e = entries.at(index.row());
    // The direction cell is tinted by direction: blue for a sent frame, green for a received one.
    if (role == Qt::ForegroundRole && index.column() == ColumnDirection)
        return QBrush(e.sent ? QColor(0x1f, 0x5f, 0xbf) : QColor(0x1f, 0x7f, 0x3f));
    if (role == Qt::TextAlignmentRole && (index.column() == ColumnNumber || index.column() == ColumnDelta))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Display and tooltip roles share the same text, so the tooltip repeats a cell that the column
    // cuts off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case ColumnNumber:
        return e.number;
    case ColumnTime:
        return e.passage.time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case ColumnDelta:
        return delta(e.sincePrevious);
    case ColumnDirection:
        return directionText(e.sent);
    case ColumnDevice:
        return e.deviceText;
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
    switch (section) {
    case ColumnNumber:
        return tr("No.");
    case ColumnTime:
        return tr("Time");
    case ColumnDelta:
        return tr("Δ s");
    case ColumnDirection:
        return tr("Dir");
    case ColumnDevice:
        return tr("Device");
    case ColumnCode:
        return tr("Code");
    case ColumnSummary:
        return tr("Summary");
    }
    return QVariant();
}

QString TrafficModel::directionText(bool sent)
{
    return sent ? QStringLiteral(">>") : QStringLiteral("<<");
}
