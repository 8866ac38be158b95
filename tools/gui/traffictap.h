#ifndef PARKLINK_GUI_TRAFFICTAP_H
#define PARKLINK_GUI_TRAFFICTAP_H

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include "deviceref.h"
#include "framereader.h"
#include "trafficmodel.h"

// Listens to everything the connection sends and receives, turns each frame
// into a traffic line with the library's texts, and tells which devices were
// heard. Lines go out in batches, so that a firmware transfer does not
// flood the window with one update per packet.
class TrafficTap : public QObject
{
    Q_OBJECT
public:
    explicit TrafficTap(QObject *parent = nullptr);

    // While on, frames show their header only: their data may hold the APN
    // password.
    void setHidingData(bool hide);

signals:
    void framesSeen(const QList<TrafficEntry> &entries);
    void deviceHeard(const DeviceRef &device, const QDateTime &when);
    // A node's heartbeat told its battery voltage.
    void voltageHeard(const DeviceRef &device, double volts);

private:
    void take(const ReadFrame &read);
    void heard(const FrameStruct &frame, const QString &via, const QDateTime &when);
    TrafficEntry describe(const ReadFrame &read);
    void flush();

    FrameReader reader;
    QList<TrafficEntry> pending;
    QTimer batch;
    bool hiding = false;
};

#endif // PARKLINK_GUI_TRAFFICTAP_H
