/*
 * Gives every host link its shared behaviour. Incoming bytes pass through the link's own frame
 * reader to SimEngine::deliver. Outgoing device frames are reported to the engine, may then be
 * dropped or have one byte corrupted, and are queued with the configured delay and optional
 * splitting. A single-shot precise timer drains the queue in due order through the subclass's
 * write.
 */
#include "simlink.h"

#include <QRandomGenerator>

#include "simdevice.h"
#include "simengine.h"

namespace {

// Split delivery: chunks of 1 to 7 bytes, 1 to 3 ms apart.
const int MAX_CHUNK = 7;
const int MAX_GAP_MS = 3;

} // namespace

SimLink::SimLink(SimEngine *engine, const QString &name)
    : QObject(engine), engine(engine), linkName(name)
{
    queueTimer.setSingleShot(true);
    queueTimer.setTimerType(Qt::PreciseTimer);
    connect(&queueTimer, &QTimer::timeout, this, &SimLink::flush);
    clock.start();
}

bool SimLink::reaches(const SimDevice *device) const
{
    // By default a link reaches every device without a relay; relayed nodes are reached through
    // their station.
    return device->relay() == nullptr;
}

void SimLink::subscribe(const QString &)
{
}

void SimLink::received(const QByteArray &bytes)
{
    for (const HostFrame &frame : reader.feed(bytes))
        engine->deliver(this, frame);
}

void SimLink::send(const QByteArray &frame)
{
    // A frame is counted and logged as sent even if the drop below discards it.
    engine->sent(this, frame);
    const SimConfig &config = engine->config();
    QRandomGenerator &random = engine->random();
    if (config.dropRate > 0 && random.generateDouble() < config.dropRate) {
        engine->fault(this, SimEngine::FAULT_DROP);
        return;
    }
    QByteArray bytes = frame;
    if (config.corruptRate > 0 && random.generateDouble() < config.corruptRate) {
        const int at = int(random.bounded(bytes.size()));
        // XOR with a value from 1 to 255 always changes the chosen byte.
        bytes[at] = char(bytes.at(at) ^ (1 + random.bounded(255)));
        engine->fault(this, SimEngine::FAULT_CORRUPT);
    }
    schedule(bytes);
}

// Frames keep their order whatever delay or split applies to them.
void SimLink::schedule(const QByteArray &bytes)
{
    const SimConfig &config = engine->config();
    // Writes directly only with no delay, no splitting and an empty queue. Once anything is
    // queued, later frames queue behind it to keep their order.
    if (config.delayMs == 0 && !config.split && queue.isEmpty()) {
        write(bytes);
        return;
    }
    qint64 due = clock.elapsed() + config.delayMs;
    // A frame is never due before the last queued bytes.
    if (!queue.isEmpty())
        due = qMax(due, queue.last().due);
    if (!config.split) {
        queue.append({due, bytes});
    } else {
        QRandomGenerator &random = engine->random();
        for (int at = 0; at < bytes.size();) {
            // For example, a 10-byte frame may go as chunks of 3 and 7 bytes, the second due 1 to
            // 3 ms after the first.
            const int size = 1 + int(random.bounded(MAX_CHUNK));
            queue.append({due, bytes.mid(at, size)});
            at += size;
            due += 1 + random.bounded(MAX_GAP_MS);
        }
    }
    // Flushing at once writes whatever is already due, such as the first chunk when there is no
    // delay.
    flush();
}

void SimLink::flush()
{
    while (!queue.isEmpty() && queue.first().due <= clock.elapsed())
        write(queue.takeFirst().bytes);
    if (!queue.isEmpty())
        queueTimer.start(int(qMax<qint64>(0, queue.first().due - clock.elapsed())));
}
