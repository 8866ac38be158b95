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
// While the broker is away the gateway keeps serving its stations: retained
// states are remembered (the latest per topic) and sent again after every
// reconnect; anything else that cannot go out is dropped and counted.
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
    // (the broker only sends the will on a lost link) and disconnects.
    void stop(const QByteArray &finalWillPayload);

    void publish(const QString &topic, const QByteArray &payload, int qos, bool retain);
    // Kept and renewed after every reconnect.
    void subscribe(const QString &filter, int qos);

    bool isConnected() const { return connected; }
    quint64 publications() const { return published; }
    quint64 drops() const { return dropped; }

signals:
    void brokerConnected();
    void brokerLost(const QString &reason);
    void messageReceived(const QString &topic, const QByteArray &payload);

private:
    struct Retained {
        QByteArray payload;
        int qos;
    };

    static void onConnect(mosquitto *client, void *self, int rc);
    static void onDisconnect(mosquitto *client, void *self, int rc);
    static void onMessage(mosquitto *client, void *self, const mosquitto_message *message);

    void attempt();
    void connectionAccepted();
    void linkDown(const QString &reason);
    void retryLater(const QString &reason);
    void watchSocket();
    void unwatchSocket();
    void readable();
    void writable();
    void housekeeping();
    void updateWriteInterest();
    bool send(const QString &topic, const QByteArray &payload, int qos, bool retain);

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
    QHash<QString, Retained> retained;
    QStringList retainedOrder;   // first publication order, kept on resend
    QHash<QString, int> subscriptions;
    quint64 published = 0;
    quint64 dropped = 0;
};

#endif // PARKLINK_GATEWAY_MQTTLINK_H
