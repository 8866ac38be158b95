#include "traffictap.h"

#include <QMutexLocker>

#include "framevalues.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

namespace {

constexpr int BATCH_MS = 100;
// Header, ID, code and length: enough to tell the frame, nothing of its data.
constexpr int SHOWN_HEADER_BYTES = 9;

// A frame kept without its data, for the list and for saving.
ReadFrame withoutData(ReadFrame read)
{
    read.frame.frame = read.frame.frame.left(SHOWN_HEADER_BYTES);
    read.frame.data.clear();
    return read;
}

} // namespace

TrafficTap::TrafficTap(QObject *parent)
    : QObject(parent)
{
    batch.setInterval(BATCH_MS);
    batch.setSingleShot(true);
    connect(&batch, &QTimer::timeout, this, &TrafficTap::flush);
    watch(ZIVAvovada::getInstance()->getConnectionManager());
}

void TrafficTap::watch(KTConnectionManager *manager)
{
    // Direct: the time taken is when the frame passed, not when this thread
    // got round to it.
    connect(
        manager, &KTConnectionManager::sigFrameCome, this,
        [this](ConnectionType, const QString &, const FrameStruct &frame) {
            Passage passage;
            passage.frame = frame;
            note(passage);
        },
        Qt::DirectConnection);
    connect(
        manager, &KTConnectionManager::sigDataSent, this,
        [this](ConnectionType, const QString &, const QByteArray &bytes) {
            Passage passage;
            passage.sent = true;
            passage.bytes = bytes;
            note(passage);
        },
        Qt::DirectConnection);
}

void TrafficTap::setHidingData(bool hide)
{
    hiding = hide;
}

DeviceRef TrafficTap::deviceOf(const FrameStruct &frame, const QString &via)
{
    // Commands to a node are cut by the station's parser, but only a node's
    // frames have the short layout.
    const DeviceType kind = frame.type == DEVICE_STATION && !frame.longFormat ? DEVICE_NODE : frame.type;
    return DeviceRef{kind, frame.id, via};
}

QString TrafficTap::deviceText(const DeviceRef &device)
{
    return QStringLiteral("%1 %2").arg(getDeviceName(device.kind), device.id);
}

void TrafficTap::note(Passage passage)
{
    passage.time = QDateTime::currentDateTime();
    passage.hiding = hiding;
    QMutexLocker locker(&waitingLock);
    waiting << passage;
    if (waiting.size() == 1)
        QMetaObject::invokeMethod(&batch, qOverload<>(&QTimer::start));
}

void TrafficTap::flush()
{
    QList<Passage> passed;
    {
        QMutexLocker locker(&waitingLock);
        passed.swap(waiting);
    }
    QList<TrafficEntry> out;
    out.reserve(passed.size());
    for (const Passage &passage : passed) {
        if (!passage.sent) {
            take(reader.classify(passage.frame), passage, &out);
            continue;
        }
        int stray = 0;
        for (ReadFrame read : reader.find(passage.bytes, &stray)) {
            read.toDevice = true;
            take(read, passage, &out);
        }
    }
    if (!out.isEmpty())
        emit framesSeen(out);
}

void TrafficTap::take(const ReadFrame &read, const Passage &passage, QList<TrafficEntry> *out)
{
    if (!read.toDevice) {
        heard(read.frame, QString(), passage.time);
        for (const ReadFrame &inner : reader.carried(read))
            heard(inner.frame, read.frame.id, passage.time);
    }
    *out << describe(read, passage);
}

void TrafficTap::heard(const FrameStruct &frame, const QString &via, const QDateTime &when)
{
    const DeviceRef device = deviceOf(frame, via);
    emit deviceHeard(device, when);
    if (device.kind != DEVICE_NODE)
        return;
    const double volts = FrameValues::of(frame).value(QLatin1String("voltage")).toDouble();
    if (volts > 0)
        emit voltageHeard(device, volts);
}

TrafficEntry TrafficTap::describe(const ReadFrame &read, const Passage &passage)
{
    const FrameAnalysis analysis = reader.analyse(read);
    TrafficEntry entry;
    entry.time = passage.time;
    entry.sent = read.toDevice;
    entry.device = deviceOf(read.frame);
    entry.deviceText = deviceText(entry.device);
    entry.code = analysis.code;
    entry.hidden = passage.hiding || FrameReader::mayCarryApnPassword(read.frame);
    if (entry.hidden) {
        entry.summary = tr("%1 %2 (data hidden)").arg(entry.deviceText, analysis.name);
        entry.read = withoutData(read);
        return entry;
    }
    entry.summary = analysis.summary;
    entry.read = read;
    for (const ReadFrame &inner : reader.carried(read)) {
        entry.device = deviceOf(inner.frame, read.frame.id);
        entry.deviceText += QStringLiteral(" › ") + deviceText(entry.device);
        entry.summary += QStringLiteral(" › ") + reader.analyse(inner).summary;
    }
    return entry;
}
