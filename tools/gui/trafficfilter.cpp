/*
 * A proxy model that hides traffic rows failing any of the criteria set: direction, device, frame
 * code and free text. Each setter stores its value, normalised where needed, and calls
 * invalidateFilter so every row is judged again through accepts.
 */
#include "trafficfilter.h"

#include <QStringList>

TrafficFilter::TrafficFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void TrafficFilter::setDevice(const DeviceRef &wanted)
{
    device = wanted;
    invalidateFilter();
}

void TrafficFilter::setDirection(Direction wanted)
{
    direction = wanted;
    invalidateFilter();
}

// Normalises the wanted code: " 0x5 " becomes "05", and "0xa1" becomes "A1".
void TrafficFilter::setCode(const QString &wanted)
{
    code = wanted.trimmed().toUpper();
    if (code.startsWith(QLatin1String("0X")))
        code = code.mid(2);
    if (code.size() == 1)
        code.prepend(QLatin1Char('0'));
    invalidateFilter();
}

void TrafficFilter::setText(const QString &wanted)
{
    text = wanted.trimmed();
    invalidateFilter();
}

bool TrafficFilter::accepts(const TrafficEntry &entry) const
{
    if ((direction == SentOnly && !entry.sent) || (direction == ReceivedOnly && entry.sent))
        return false;
    if (device.isValid() && !deviceMatches(entry.device))
        return false;
    // The code is compared with each " › " part of the entry's code, so a node frame relayed
    // inside a station frame matches its own code too.
    if (!code.isEmpty() && !entry.code.toUpper().split(QStringLiteral(" › ")).contains(code))
        return false;
    return text.isEmpty() || entry.summary.contains(text, Qt::CaseInsensitive)
        || entry.deviceText.contains(text, Qt::CaseInsensitive);
}

bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return accepts(static_cast<const TrafficModel *>(sourceModel())->entry(sourceRow));
}

// A chosen station also matches the frames of the nodes it relays, since their via holds the
// station's id.
bool TrafficFilter::deviceMatches(const DeviceRef &heard) const
{
    if (device.kind == DEVICE_STATION)
        return (heard.kind == DEVICE_STATION && heard.id == device.id) || heard.via == device.id;
    return heard.kind == device.kind && heard.id == device.id;
}
