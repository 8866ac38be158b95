#ifndef PARKLINK_GATEWAY_OUTBOX_H
#define PARKLINK_GATEWAY_OUTBOX_H

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <deque>

#include "publication.h"

class MqttLink;
class StateDatabase;

// Everything the gateway tells the broker passes here, on its way to the
// broker link. States and messages (events, results) go out in the order
// they were posted and never wait behind raw frames: frames are sent only
// while nothing else waits, within a budget of their own, and when the link
// cannot keep up the oldest frames are shed first and counted; with the
// broker away they are dropped at once. While the broker is away states
// and messages are held, up to a limit, the states on disk until the broker
// has acknowledged them, so that every change reaches it in order even
// across a restart of the gateway. On every reconnect the latest retained
// state of every topic goes out again, since a broker may have come back
// without its retained messages.
class Outbox : public QObject
{
    Q_OBJECT
public:
    // How much may wait for the broker before the oldest is dropped.
    struct Limits {
        int held = 100000;     // states and messages
        int frames = 500;      // raw frames, stale soon anyway
    };

    Outbox(MqttLink *link, const Limits &limits, QObject *parent = nullptr);

    // Takes up the states an earlier run left on disk, ahead of anything
    // posted from now on.
    void restore(StateDatabase *database);

    void post(const Publication &publication);
    // Ahead of everything that waits: what the broker must know first, such
    // as that the gateway is online.
    void postAhead(const Publication &publication);
    // A JSON object as a publication of the given kind.
    void postJson(const QString &topic, const QJsonObject &object, Publication::Kind kind, int qos, bool retain,
                  bool durable = false);

    // Sends states and messages for up to `ms`, frames left behind; for a
    // stop.
    void flush(int ms);

    // For the statistics: states not yet at the broker and how long the
    // oldest of them has waited, whether that is too long, and what was
    // dropped, by kind.
    int statesQueued() const;
    // The last retained payload posted for the topic, in this run or left
    // by the one before; empty when there is none.
    QByteArray lastRetained(const QString &topic) const { return latestRetained.value(topic).payload; }
    qint64 oldestStateAgeMs() const;
    bool overloaded() const;
    QJsonObject drops() const;

private:
    struct Entry {
        Publication publication;
        qint64 postedMs = 0;
        qint64 stored = 0;   // its row on disk, 0 when it has none
    };

    void pump();
    bool sendNext(std::deque<Entry> *queue, int *inFlight);
    void delivered(int messageId);
    void brokerConnected();
    void brokerLost();
    void drop(Publication::Kind kind);
    void remember(const Publication &publication);
    void settle(const Publication &publication);
    void store(Entry *entry);
    void forget(const Entry &entry);

    MqttLink *link;
    Limits limits;
    QElapsedTimer clock;
    std::deque<Entry> held;       // states and messages, in order
    std::deque<Entry> frames;
    QHash<int, Entry> inFlight;   // by message ID
    QSet<int> doneEarly;          // done before publish() returned
    int heldInFlight = 0;
    int framesInFlight = 0;
    QHash<QString, int> pendingByTopic;         // retained topics queued or in flight
    QHash<QString, Publication> latestRetained;
    QStringList retainedOrder;                   // first publication order
    quint64 dropped[3] = {0, 0, 0};              // by kind
    QSqlQuery insertQuery;
    QSqlQuery deleteQuery;
    bool storing = false;
    bool pumping = false;
};

#endif // PARKLINK_GATEWAY_OUTBOX_H
