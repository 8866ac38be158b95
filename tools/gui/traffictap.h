#ifndef PARKLINK_GUI_TRAFFICTAP_H
#define PARKLINK_GUI_TRAFFICTAP_H

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>

#include "deviceref.h"
#include "trafficdescriber.h"
#include "trafficmodel.h"

class KTConnectionManager;

// A device heard on the link: when last, and the voltage its heartbeat
// told (0 when none did).
struct HeardDevice {
    DeviceRef device;
    QDateTime when;
    double volts = 0;
};
Q_DECLARE_METATYPE(HeardDevice)
Q_DECLARE_METATYPE(TrafficEntry)

// Listens to everything a connection sends and receives, turns each frame
// into a traffic line with the library's texts, and tells which devices were
// heard. A frame is only stamped and queued when it passes, in whichever
// thread the connection runs; it is read and described in batches in the
// tap's own thread, so that neither a crowd of stations nor a firmware
// transfer floods the window with one update per frame. While the window
// has not taken the batches sent, new lines are counted, not described:
// a window that falls behind is told how far instead of being buried.
class TrafficTap : public QObject
{
    Q_OBJECT
public:
    explicit TrafficTap(QObject *parent = nullptr);

    // Listens to `manager` as well (the window's own one is listened to
    // from the start).
    void watch(KTConnectionManager *manager);
    // While on, frames show their header only: their data may hold the APN
    // password. Any thread may call it.
    void setHidingData(bool hide);
    // Batches the window may have waiting before lines are left out; 0 (the
    // default) for no limit. A window that sets one calls batchShown() for
    // each batch it has taken, from any thread.
    void setBacklogLimit(int batches);
    void batchShown();

signals:
    // `dropped`: lines left out before these since the last batch.
    void framesSeen(const QList<TrafficEntry> &entries, int dropped);
    // Each device once, with what was heard of it last.
    void devicesHeard(const QList<HeardDevice> &sightings);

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
    // Describes the frame into `out`, unless `out` is null.
    void take(const ReadFrame &read, const Passed &passed, QList<TrafficEntry> *out);
    void heard(const FrameStruct &frame, const QString &via, const QDateTime &when);

    FrameReader reader;
    TrafficDescriber describer;
    QMutex waitingLock;
    QList<Passed> waiting;   // guarded by waitingLock
    QTimer batch;
    QHash<QString, HeardDevice> sighted;   // since the last batch, by kind and ID
    int dropped = 0;                          // lines left out since the last batch
    std::atomic<bool> hiding{false};
    std::atomic<int> backlogLimit{0};
    std::atomic<int> unshown{0};
};

#endif // PARKLINK_GUI_TRAFFICTAP_H
