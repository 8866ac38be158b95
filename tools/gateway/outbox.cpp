#include "outbox.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>

#include "mqttlink.h"
#include "statedatabase.h"

namespace {
Q_LOGGING_CATEGORY(lcOutbox, "parklink.gateway.outbox", QtInfoMsg)

// On the wire at once. The link takes acknowledgements only when the
// gateway comes round to it, which under a thousand busy stations may be
// once a second or less: the window must hold what is posted meanwhile, or
// states queue here however idle the broker is. It stays within the
// link's own limit, so nothing waits inside libmosquitto.
const int HELD_IN_FLIGHT = 1000;
const int FRAMES_IN_FLIGHT = 100;
// A state older than this at the broker means the gateway cannot keep up.
const qint64 OVERLOAD_MS = 1000;
const int FLUSH_ROUND_MS = 50;

const char *const KIND_NAMES[] = {"states", "messages", "frames"};
} // namespace

Outbox::Outbox(MqttLink *link, const Limits &limits, QObject *parent)
    : QObject(parent), link(link), limits(limits)
{
    clock.start();
    connect(link, &MqttLink::delivered, this, &Outbox::delivered);
    connect(link, &MqttLink::brokerConnected, this, &Outbox::brokerConnected);
    connect(link, &MqttLink::brokerLost, this, &Outbox::brokerLost);
}

void Outbox::restore(StateDatabase *database)
{
    const QSqlDatabase connection = database->connection();
    insertQuery = QSqlQuery(connection);
    insertQuery.prepare(QStringLiteral("INSERT INTO outbox (topic, payload, qos, retain, kind) VALUES (?, ?, ?, ?, ?)"));
    deleteQuery = QSqlQuery(connection);
    deleteQuery.prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
    storing = true;
    QSqlQuery pending(QStringLiteral("SELECT seq, topic, payload, qos, retain, kind FROM outbox ORDER BY seq"), connection);
    std::deque<Entry> restored;
    while (pending.next()) {
        Entry entry;
        entry.stored = pending.value(0).toLongLong();
        entry.publication = {pending.value(1).toString(), pending.value(2).toByteArray(), pending.value(3).toInt(),
                             pending.value(4).toBool(), Publication::Kind(pending.value(5).toInt()), true};
        entry.postedMs = clock.elapsed();
        remember(entry.publication);
        restored.push_back(entry);
    }
    if (!restored.empty())
        qCInfo(lcOutbox).noquote() << QStringLiteral("%1 states from the last run still to send").arg(restored.size());
    held.insert(held.begin(), restored.begin(), restored.end());
}

void Outbox::post(const Publication &publication)
{
    Entry entry{publication, clock.elapsed()};
    if (publication.kind == Publication::Frame) {
        if (!link->isConnected()) {
            drop(Publication::Frame);
            return;
        }
        frames.push_back(entry);
        if (int(frames.size()) > limits.frames) {
            frames.pop_front();
            drop(Publication::Frame);
        }
    } else {
        remember(publication);
        if (publication.durable)
            store(&entry);
        held.push_back(entry);
        if (int(held.size()) > limits.held) {
            const Entry &oldest = held.front();
            settle(oldest.publication);
            forget(oldest);
            drop(oldest.publication.kind);
            held.pop_front();
        }
    }
    pump();
}

void Outbox::postAhead(const Publication &publication)
{
    remember(publication);
    held.push_front({publication, clock.elapsed()});
    pump();
}

void Outbox::postJson(const QString &topic, const QJsonObject &object, Publication::Kind kind, int qos, bool retain,
                      bool durable)
{
    post({topic, QJsonDocument(object).toJson(QJsonDocument::Compact), qos, retain, kind, durable});
}

void Outbox::remember(const Publication &publication)
{
    if (!publication.retain)
        return;
    if (!latestRetained.contains(publication.topic))
        retainedOrder.append(publication.topic);
    latestRetained.insert(publication.topic, publication);
    ++pendingByTopic[publication.topic];
}

// Frames only while no state or message waits. A publish() may report
// earlier messages done, and so come back here, from inside: the round
// already under way goes on with the room they left.
void Outbox::pump()
{
    if (pumping)
        return;
    pumping = true;
    while (heldInFlight < HELD_IN_FLIGHT && sendNext(&held, &heldInFlight)) {
    }
    while (held.empty() && framesInFlight < FRAMES_IN_FLIGHT && sendNext(&frames, &framesInFlight)) {
    }
    pumping = false;
}

bool Outbox::sendNext(std::deque<Entry> *queue, int *inFlightCount)
{
    if (queue->empty() || !link->isConnected())
        return false;
    const Entry entry = queue->front();
    const Publication &publication = entry.publication;
    // A QoS 0 message may be written, and so done, before publish() returns.
    doneEarly.clear();
    const int messageId = link->publish(publication.topic, publication.payload, publication.qos, publication.retain);
    if (messageId < 0)
        return false;
    queue->pop_front();
    if (doneEarly.contains(messageId)) {
        settle(publication);
        forget(entry);
    } else {
        inFlight.insert(messageId, entry);
        ++*inFlightCount;
    }
    return true;
}

void Outbox::delivered(int messageId)
{
    const auto found = inFlight.find(messageId);
    if (found == inFlight.end()) {
        doneEarly.insert(messageId);
        return;
    }
    const Publication &publication = found->publication;
    if (publication.kind == Publication::Frame) {
        --framesInFlight;
    } else {
        --heldInFlight;
        settle(publication);
        forget(*found);
    }
    inFlight.erase(found);
    pump();
}

// libmosquitto sends unacknowledged QoS 1 messages again on the new link;
// the QoS 0 ones it had not written yet are gone.
void Outbox::brokerLost()
{
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        if (it->publication.qos > 0) {
            ++it;
            continue;
        }
        const Publication::Kind kind = it->publication.kind;
        settle(it->publication);
        drop(kind);
        it = inFlight.erase(it);
        --*(kind == Publication::Frame ? &framesInFlight : &heldInFlight);
    }
}

void Outbox::brokerConnected()
{
    // The latest state of a topic with nothing newer on its way goes out
    // again before what waited.
    for (auto topic = retainedOrder.crbegin(); topic != retainedOrder.crend(); ++topic) {
        if (pendingByTopic.value(*topic) > 0)
            continue;
        held.push_front({latestRetained.value(*topic), clock.elapsed()});
        ++pendingByTopic[*topic];
    }
    pump();
}

void Outbox::flush(int ms)
{
    frames.clear();
    QDeadlineTimer deadline(ms);
    while ((!held.empty() || heldInFlight > 0) && link->isConnected() && !deadline.hasExpired())
        link->pump(FLUSH_ROUND_MS);
}

void Outbox::store(Entry *entry)
{
    if (!storing)
        return;
    const Publication &publication = entry->publication;
    insertQuery.addBindValue(publication.topic);
    insertQuery.addBindValue(publication.payload);
    insertQuery.addBindValue(publication.qos);
    insertQuery.addBindValue(publication.retain);
    insertQuery.addBindValue(int(publication.kind));
    if (!insertQuery.exec()) {
        qCWarning(lcOutbox).noquote() << QStringLiteral("a state for %1 is kept in memory only: %2")
                                             .arg(publication.topic, insertQuery.lastError().text());
        return;
    }
    entry->stored = insertQuery.lastInsertId().toLongLong();
}

void Outbox::forget(const Entry &entry)
{
    if (entry.stored == 0)
        return;
    deleteQuery.addBindValue(entry.stored);
    if (!deleteQuery.exec())
        qCWarning(lcOutbox).noquote() << QStringLiteral("a sent state stays on disk: %1").arg(deleteQuery.lastError().text());
}

// A retained publication that is no longer on its way.
void Outbox::settle(const Publication &publication)
{
    if (publication.retain && --pendingByTopic[publication.topic] <= 0)
        pendingByTopic.remove(publication.topic);
}

void Outbox::drop(Publication::Kind kind)
{
    ++dropped[kind];
}

int Outbox::statesQueued() const
{
    int count = 0;
    for (const Entry &entry : held)
        count += entry.publication.kind == Publication::State ? 1 : 0;
    return count;
}

qint64 Outbox::oldestStateAgeMs() const
{
    qint64 oldest = -1;
    auto consider = [&](const Entry &entry) {
        if (entry.publication.kind == Publication::State && (oldest < 0 || entry.postedMs < oldest))
            oldest = entry.postedMs;
    };
    for (const Entry &entry : inFlight)
        consider(entry);
    for (const Entry &entry : held)
        consider(entry);
    return oldest < 0 ? 0 : clock.elapsed() - oldest;
}

bool Outbox::overloaded() const
{
    return link->isConnected() && oldestStateAgeMs() > OVERLOAD_MS;
}

QJsonObject Outbox::drops() const
{
    QJsonObject object;
    for (int kind = 0; kind < 3; ++kind)
        object.insert(QLatin1String(KIND_NAMES[kind]), double(dropped[kind]));
    return object;
}
