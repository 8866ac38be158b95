#ifndef PARKLINK_GATEWAY_MQTTLINK_H
#define PARKLINK_GATEWAY_MQTTLINK_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QScopedPointer>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

struct mosquitto;
struct mosquitto_message;

// The gateway's connection to its MQTT broker, through libmosquitto.
//
// libmosquitto runs inside the Qt event loop (socket notifiers and a
// housekeeping timer) instead of its own loop thread: everything the gateway
// does then happens in one thread, so stations and the broker share no
// locks, and reconnecting stays in our hands. The library's own loop gives
// up for good on some errors (a TLS failure, a name that does not resolve),
// and a gateway must keep trying for as long as it runs.
//
// The link sends what it is given at once and says when each message is
// done (written out for QoS 0, acknowledged for QoS 1); what to send when,
// and what to keep while the broker is away, is the outbox's business.
// libmosquitto itself sends an unacknowledged QoS 1 message again after a
// reconnect.
//
// It fails closed: a CA file that cannot be used, and credentials or a
// certificate that the first connection finds refused, end the link with
// refused() instead of going on in plain text or retrying for ever; once
// the broker has taken the link, later losses are retried.
class MqttLink : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        QString host = QStringLiteral("127.0.0.1");
        int port = 1883;
        QString user;
        QString password;        // from the environment only
        QString caFile;          // TLS when not empty
        QString clientId;
        QString willTopic;
        QByteArray willPayload;
    };

    explicit MqttLink(const Settings &settings, QObject *parent = nullptr);
    ~MqttLink() override;

    // Connects, and keeps reconnecting with a growing pause whenever the
    // broker goes away.
    void start();
    // Sends the given retained state as a regular disconnect would not
    // (the broker only sends the will on a lost link) and disconnects; an
    // empty payload sends nothing.
    void stop(const QByteArray &finalWillPayload);

    // The message ID, or -1 when the link is down or the message was refused.
    int publish(const QString &topic, const QByteArray &payload, int qos, bool retain);
    // Runs the link for up to `ms` without the event loop, for a last
    // flush when stopping.
    void pump(int ms);
    // Kept and renewed after every reconnect.
    void subscribe(const QString &filter, int qos);

    bool isConnected() const { return connected; }
    quint64 publications() const { return published; }

signals:
    void brokerConnected();
    void brokerLost(const QString &reason);
    // `retained`: the broker kept it from before the subscription, rather
    // than passing it on as it was published.
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    // The message with this ID is done.
    void delivered(int messageId);
    // The broker or its certificate refused this gateway before it ever
    // got in: retrying cannot help, the settings must change.
    void refused(const QString &reason);

private:
    static void onConnect(mosquitto *client, void *self, int rc);
    static void onDisconnect(mosquitto *client, void *self, int rc);
    static void onMessage(mosquitto *client, void *self, const mosquitto_message *message);
    static void onPublish(mosquitto *client, void *self, int messageId);
    static void onLog(mosquitto *client, void *self, int level, const char *text);

    void attempt();
    void sayGoodbye(const QByteArray &payload);
    void connectionAccepted();
    void linkDown(const QString &reason, int rc);
    void giveUp(const QString &reason);
    QString tlsFailure(const QString &libraryText) const;
    void retryLater(const QString &reason);
    void watchSocket();
    void unwatchSocket();
    void readable();
    bool bytesWaiting() const;
    void writable();
    void housekeeping();
    void updateWriteInterest();
    int send(const QString &topic, const QByteArray &payload, int qos, bool retain);

    Settings settings;
    mosquitto *client = nullptr;
    QScopedPointer<QSocketNotifier> readNotifier;
    QScopedPointer<QSocketNotifier> writeNotifier;
    QTimer housekeepingTimer;
    QTimer reconnectTimer;
    int backoffMs = 0;
    bool everTried = false;
    bool connected = false;
    bool linkUp = false;   // a socket is open, whether or not the broker accepted us yet
    bool stopping = false;
    bool everAccepted = false;
    int goodbyeId = -1;   // the final state, until the broker acknowledges it
    QString libraryError;   // the library's last error line (a TLS failure says why here)
    QHash<QString, int> subscriptions;
    quint64 published = 0;
};

#endif // PARKLINK_GATEWAY_MQTTLINK_H
