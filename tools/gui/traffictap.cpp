/*
 * Collects frames from connection managers and hands them to the window in batches. note() runs in
 * the connection's thread: it stamps the time, the connection and the hiding setting, appends
 * under waitingLock, and starts the single-shot timer when the queue was empty. flush() then runs
 * in the tap's thread. It takes the whole queue, splits sent bytes into frames, records heard
 * devices and describes frames into entries, emitting devicesHeard and framesSeen. The unshown
 * counter goes up for each emitted batch and down with batchShown(), and it decides whether a
 * batch is described or only counted.
 */
#include "traffictap.h"

#include <QMutexLocker>

#include "framevalues.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

namespace {

// The timer starts with the first frame queued, so frames that pass within this many milliseconds
// of it share one batch and one update.
constexpr int BATCH_MS = 100;

} // namespace

TrafficTap::TrafficTap(QObject *parent)
    : QObject(parent)
{
    // Registered so that these lists can travel through queued connections to a receiver in
    // another thread.
    qRegisterMetaType<QList<TrafficEntry>>();
    qRegisterMetaType<QList<HeardDevice>>();
    batch.setInterval(BATCH_MS);
    batch.setSingleShot(true);
    connect(&batch, &QTimer::timeout, this, &TrafficTap::flush);
    // From construction on, the tap listens to the application-wide instance's connection manager.
    // watch() can add others.
    watch(ZIVAvovada::getInstance()->getConnectionManager());
}

void TrafficTap::watch(KTConnectionManager *manager)
{
    // Direct: the time taken is when the frame passed, not when this thread
    // got round to it.
    connect(
        manager, &KTConnectionManager::sigFrameCome, this,
        [this](ConnectionType type, const QString &key, const FrameStruct &frame) {
            Passed passed;
            passed.frame = frame;
            note(passed, type, key);
        },
        Qt::DirectConnection);
    // Sent data is kept as the raw bytes written, which may hold several frames. flush() splits it
    // later.
    connect(
        manager, &KTConnectionManager::sigDataSent, this,
        [this](ConnectionType type, const QString &key, const QByteArray &bytes) {
            Passed passed;
            passed.sent = true;
            passed.bytes = bytes;
            note(passed, type, key);
        },
        Qt::DirectConnection);
}

void TrafficTap::setHidingData(bool hide)
{
    // The setting is copied into each frame by note(), so frames queued before a change keep the
    // earlier setting.
    hiding = hide;
}

void TrafficTap::setBacklogLimit(int batches)
{
    backlogLimit = batches;
}

void TrafficTap::batchShown()
{
    // Lowers the atomic count of emitted batches not yet taken. It may be called from the window's
    // thread.
    --unshown;
}

void TrafficTap::note(Passed passed, ConnectionType type, const QString &key)
{
    // The time is taken in the thread that passed the frame and before the lock, so waiting on the
    // lock does not shift it.
    passed.passage.time = QDateTime::currentDateTime();
    passed.passage.connection = type;
    passed.passage.key = key;
    passed.hiding = hiding;
    QMutexLocker locker(&waitingLock);
    waiting << passed;
    // Only the first frame of an empty queue starts the timer. invokeMethod runs the start in the
    // timer's own thread, as a QTimer must be started there.
    if (waiting.size() == 1)
        QMetaObject::invokeMethod(&batch, qOverload<>(&QTimer::start));
}

void TrafficTap::flush()
{
    QList<Passed> passed;
    {
        QMutexLocker locker(&waitingLock);
        // Swapping under the lock leaves an empty queue, so the next note() restarts the timer.
        // The slower reading below then runs without holding the lock.
        passed.swap(waiting);
    }
    QList<TrafficEntry> out;
    // Example: with a limit of 3 and three emitted batches not yet shown, this batch is not
    // described. Its count is added to dropped and take() gets a null list, yet devices are still
    // recorded.
    const bool shown = backlogLimit == 0 || unshown < backlogLimit;
    if (shown)
        out.reserve(passed.size());
    else
        dropped += passed.size();
    for (const Passed &one : passed) {
        if (!one.sent) {
            take(reader.classify(one.frame), one, shown ? &out : nullptr);
            continue;
        }
        int stray = 0;
        // Each frame found in the written bytes is marked as going to the device, so take()
        // records no sighting for it.
        for (ReadFrame read : reader.find(one.bytes, &stray)) {
            read.toDevice = true;
            take(read, one, shown ? &out : nullptr);
        }
    }
    // Each device appears once per batch, keyed by its text, with its last sighting within the
    // batch.
    if (!sighted.isEmpty()) {
        emit devicesHeard(sighted.values());
        sighted.clear();
    }
    // An empty batch is emitted only when it is shown and lines were left out earlier. It then
    // carries the dropped count, so the window learns of the gap.
    if (out.isEmpty() && (dropped == 0 || !shown))
        return;
    ++unshown;
    emit framesSeen(out, dropped);
    dropped = 0;
}

void TrafficTap::take(const ReadFrame &read, const Passed &passed, QList<TrafficEntry> *out)
{
    // Only frames from a device record sightings: the sender itself, and each node carried inside
    // the frame, with the carrier's ID as the station it came through.
    if (!read.toDevice) {
        heard(read.frame, QString(), passed.passage.time);
        for (const ReadFrame &inner : describer.carried(read))
            heard(inner.frame, read.frame.id, passed.passage.time);
    }
    if (out != nullptr)
        *out << describer.describe(read, passed.passage, passed.hiding);
}

void TrafficTap::heard(const FrameStruct &frame, const QString &via, const QDateTime &when)
{
    const DeviceRef device = TrafficDescriber::deviceOf(frame, via);
    HeardDevice &sighting = sighted[TrafficDescriber::deviceText(device)];
    sighting.device = device;
    sighting.when = when;
    // Stations and nodes tell their voltage in their heartbeats.
    const double volts = FrameValues::of(frame).value(QLatin1String("voltage")).toDouble();
    if (volts > 0)
        sighting.volts = volts;
}
