#ifndef PARKLINK_HOST_CHANNELOCCUPANCY_H
#define PARKLINK_HOST_CHANNELOCCUPANCY_H

#include <QString>
#include <QVector>

// What a station's last frequency scan found, read from the text of its
// running state: one flag per carrier frequency of the library's list,
// true when occupied. Empty when the station has made no scan or the text
// holds no scan section.
QVector<bool> channelOccupancy(const QString &stateText);

#endif // PARKLINK_HOST_CHANNELOCCUPANCY_H
