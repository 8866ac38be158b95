#ifndef PARKLINK_GUI_TRAFFICTAP_H
#define PARKLINK_GUI_TRAFFICTAP_H

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>

#include "deviceref.h"
#include "trafficdescriber.h"
#include "trafficmodel.h"

class KTConnectionManager;

// Listens to everything a connection sends and receives, turns each frame
// into a traffic line with the library's texts, and tells which devices were
// heard. A frame is only stamped and queued when it passes, in whichever
// thread the connection runs; it is read and described in batches in the
// tap's own thread, so that neither a crowd of stations nor a firmware
// transfer floods the window with one update per frame.
class TrafficTap : public QObject
{
    Q_OBJECT
public:
    explicit TrafficTap(QObject *parent = nullptr);

    // Listens to `manager` as well (the window's own one is listened to
    // from the start).
    void watch(KTConnectionManager *manager);
    // While on, frames show their header only: their data may hold the APN
    // password.
    void setHidingData(bool hide);

signals:
    void framesSeen(const QList<TrafficEntry> &entries);
    void deviceHeard(const DeviceRef &device, const QDateTime &when);
    // A node's heartbeat told its battery voltage.
    void voltageHeard(const DeviceRef &device, double volts);

private:
    // What passed the link, as it passed.
    struct Passed {
        FramePassage passage;
        bool sent = false;
        bool hiding = false;
        FrameStruct frame;   // received: the frame as the transport cut it
        QByteArray bytes;    // sent: the bytes written, maybe several frames
    };

    void note(Passed passed, ConnectionType type, const QString &key);
    void flush();
    void take(const ReadFrame &read, const Passed &passed, QList<TrafficEntry> *out);
    void heard(const FrameStruct &frame, const QString &via, const QDateTime &when);

    FrameReader reader;
    TrafficDescriber describer;
    QMutex waitingLock;
    QList<Passed> waiting;   // guarded by waitingLock
    QTimer batch;
    std::atomic<bool> hiding{false};
};

#endif // PARKLINK_GUI_TRAFFICTAP_H
