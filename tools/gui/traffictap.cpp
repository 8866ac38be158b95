#include "traffictap.h"

#include "framevalues.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

namespace {

constexpr int BATCH_MS = 100;
// Header, ID, code and length: enough to tell the frame, nothing of its data.
constexpr int SHOWN_HEADER_BYTES = 9;

QString deviceText(const FrameStruct &frame)
{
    return QStringLiteral("%1 %2").arg(getDeviceName(frame.type), frame.id);
}

} // namespace

TrafficTap::TrafficTap(QObject *parent)
    : QObject(parent)
{
    KTConnectionManager *manager = ZIVAvovada::getInstance()->getConnectionManager();
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this](ConnectionType, const QString &, const FrameStruct &frame) { take(reader.classify(frame)); });
    connect(manager, &KTConnectionManager::sigDataSent, this,
            [this](ConnectionType, const QString &, const QByteArray &bytes) {
                int stray = 0;
                for (ReadFrame read : reader.find(bytes, &stray)) {
                    read.toDevice = true;
                    take(read);
                }
            });
    batch.setInterval(BATCH_MS);
    batch.setSingleShot(true);
    connect(&batch, &QTimer::timeout, this, &TrafficTap::flush);
}

void TrafficTap::setHidingData(bool hide)
{
    hiding = hide;
}

void TrafficTap::take(const ReadFrame &read)
{
    const TrafficEntry entry = describe(read);
    if (!read.toDevice) {
        heard(read.frame, QString(), entry.time);
        for (const ReadFrame &inner : reader.carried(read))
            heard(inner.frame, read.frame.id, entry.time);
    }
    pending << entry;
    if (!batch.isActive())
        batch.start();
}

void TrafficTap::heard(const FrameStruct &frame, const QString &via, const QDateTime &when)
{
    const DeviceRef device{frame.type, frame.id, via};
    emit deviceHeard(device, when);
    if (frame.type != DEVICE_NODE)
        return;
    const double volts = FrameValues::of(frame).value(QLatin1String("voltage")).toDouble();
    if (volts > 0)
        emit voltageHeard(device, volts);
}

TrafficEntry TrafficTap::describe(const ReadFrame &read)
{
    const FrameAnalysis analysis = reader.analyse(read);
    TrafficEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.sent = read.toDevice;
    entry.device = deviceText(read.frame);
    entry.code = analysis.code;
    entry.summary = analysis.summary;
    for (const ReadFrame &inner : reader.carried(read)) {
        entry.device += QStringLiteral(" › ") + deviceText(inner.frame);
        entry.summary += QStringLiteral(" › ") + reader.analyse(inner).summary;
    }
    if (hiding) {
        entry.summary = tr("%1 %2 (data hidden)").arg(entry.device, analysis.name);
        entry.detail = tr("The data of this frame are hidden: they may hold the APN password.");
        entry.bytes = read.frame.frame.left(SHOWN_HEADER_BYTES);
    } else {
        entry.detail = reader.render(read, true);
        entry.bytes = read.frame.frame;
    }
    return entry;
}

void TrafficTap::flush()
{
    if (pending.isEmpty())
        return;
    const QList<TrafficEntry> out = pending;
    pending.clear();
    emit framesSeen(out);
}
