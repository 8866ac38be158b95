#ifndef PARKLINK_GUI_TRAFFICFILTER_H
#define PARKLINK_GUI_TRAFFICFILTER_H

#include <QSortFilterProxyModel>
#include <QString>

#include "deviceref.h"
#include "trafficmodel.h"

// Which frames of the traffic list show: by device (a station with every
// node it relays, a node however it is reached), direction, function code
// and text. An empty criterion lets every frame through.
class TrafficFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum Direction { BothWays, SentOnly, ReceivedOnly };

    explicit TrafficFilter(QObject *parent = nullptr);

    void setDevice(const DeviceRef &device);
    void setDirection(Direction direction);
    // One code in hex, "52" or "0x52"; it matches a relayed frame's own code too.
    void setCode(const QString &code);
    void setText(const QString &text);

    bool accepts(const TrafficEntry &entry) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool deviceMatches(const DeviceRef &device) const;

    DeviceRef device;
    Direction direction = BothWays;
    QString code;
    QString text;
};

#endif // PARKLINK_GUI_TRAFFICFILTER_H
