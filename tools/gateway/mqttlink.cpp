#include "mqttlink.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <sys/ioctl.h>

#include <mosquitto.h>
#include <mqtt_protocol.h>

namespace {
Q_LOGGING_CATEGORY(lcMqttLink, "parklink.gateway.mqttlink", QtInfoMsg)

const int KEEPALIVE_S = 30;
const int HOUSEKEEPING_MS = 1000;
const int FIRST_BACKOFF_MS = 1000;
const int MAX_BACKOFF_MS = 30000;
// Enough to flush the last state and the disconnect on a healthy link,
// without hanging a shutdown on a dead one.
const int FINAL_WRITE_ROUNDS = 50;
// How long a stop waits for the broker to acknowledge the final state.
const int GOODBYE_MS = 1000;
const int GOODBYE_ROUND_MS = 50;
// QoS 1 messages on the wire before the link waits for acknowledgements;
// the outbox keeps its own budget below this.
const int MAX_IN_FLIGHT = 1000;
// Packets read in one go before the stations get their turn again.
const int MAX_READ_ROUNDS = 10000;

void initLibrary()
{
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    Q_UNUSED(done)
}

QString errorText(int rc)
{
    return QString::fromUtf8(mosquitto_strerror(rc));
}
} // namespace

MqttLink::MqttLink(const Settings &settings, QObject *parent)
    : QObject(parent), settings(settings)
{
    initLibrary();
    client = mosquitto_new(settings.clientId.toUtf8().constData(), true, this);
    Q_ASSERT(client != nullptr);
    mosquitto_connect_callback_set(client, &MqttLink::onConnect);
    mosquitto_disconnect_callback_set(client, &MqttLink::onDisconnect);
    mosquitto_message_callback_set(client, &MqttLink::onMessage);
    mosquitto_publish_callback_set(client, &MqttLink::onPublish);
    mosquitto_max_inflight_messages_set(client, MAX_IN_FLIGHT);
    mosquitto_log_callback_set(client, &MqttLink::onLog);
    housekeepingTimer.setInterval(HOUSEKEEPING_MS);
    connect(&housekeepingTimer, &QTimer::timeout, this, &MqttLink::housekeeping);
    reconnectTimer.setSingleShot(true);
    connect(&reconnectTimer, &QTimer::timeout, this, &MqttLink::attempt);
}

MqttLink::~MqttLink()
{
    unwatchSocket();
    mosquitto_destroy(client);
}

void MqttLink::start()
{
    if (!settings.user.isEmpty()) {
        const QByteArray password = settings.password.toUtf8();
        mosquitto_username_pw_set(client, settings.user.toUtf8().constData(),
                                  settings.password.isEmpty() ? nullptr : password.constData());
    }
    if (!settings.caFile.isEmpty()) {
        // Never plain text instead: the password would go in the clear.
        const int rc = mosquitto_tls_set(client, settings.caFile.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            giveUp(QStringLiteral("cannot use the CA file %1 for TLS: %2").arg(settings.caFile, errorText(rc)));
            return;
        }
    }
    if (!settings.willTopic.isEmpty()) {
        mosquitto_will_set(client, settings.willTopic.toUtf8().constData(), settings.willPayload.size(),
                           settings.willPayload.constData(), 1, true);
    }
    housekeepingTimer.start();
    attempt();
}

void MqttLink::stop(const QByteArray &finalWillPayload)
{
    stopping = true;
    reconnectTimer.stop();
    housekeepingTimer.stop();
    if (connected && !settings.willTopic.isEmpty() && !finalWillPayload.isEmpty())
        sayGoodbye(finalWillPayload);
    if (linkUp) {
        mosquitto_disconnect(client);
        for (int round = 0; round < FINAL_WRITE_ROUNDS && mosquitto_want_write(client); ++round) {
            if (mosquitto_loop_write(client, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    unwatchSocket();
    connected = false;
    linkUp = false;
}

// The broker must read our disconnect, or it sends the will as well. What
// it sent us and we left unread when the socket closes turns the close
// into a reset, which may throw the disconnect away on the broker's side.
// So the broker is told to send nothing more, and what it sent before is
// read, up to its acknowledgement of the final state.
void MqttLink::sayGoodbye(const QByteArray &payload)
{
    for (auto it = subscriptions.cbegin(); it != subscriptions.cend(); ++it)
        mosquitto_unsubscribe(client, nullptr, it.key().toUtf8().constData());
    goodbyeId = send(settings.willTopic, payload, 1, true);
    QDeadlineTimer deadline(GOODBYE_MS);
    while (goodbyeId >= 0 && !deadline.hasExpired()) {
        if (mosquitto_loop(client, GOODBYE_ROUND_MS, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
    goodbyeId = -1;
}

int MqttLink::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    return connected ? send(topic, payload, qos, retain) : -1;
}

void MqttLink::pump(int ms)
{
    if (!linkUp)
        return;
    const int rc = mosquitto_loop(client, ms, 1);
    if (rc != MOSQ_ERR_SUCCESS)
        linkDown(errorText(rc), rc);
}

void MqttLink::subscribe(const QString &filter, int qos)
{
    subscriptions.insert(filter, qos);
    if (connected)
        mosquitto_subscribe(client, nullptr, filter.toUtf8().constData(), qos);
}

int MqttLink::send(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    int messageId = -1;
    const int rc = mosquitto_publish(client, &messageId, topic.toUtf8().constData(), payload.size(),
                                     payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        qCDebug(lcMqttLink).noquote() << QStringLiteral("publication on %1 failed: %2").arg(topic, errorText(rc));
        return -1;
    }
    ++published;
    updateWriteInterest();
    return messageId;
}

void MqttLink::attempt()
{
    if (stopping)
        return;
    const QByteArray host = settings.host.toUtf8();
    const int rc = everTried ? mosquitto_reconnect_async(client)
                             : mosquitto_connect_async(client, host.constData(), settings.port, KEEPALIVE_S);
    everTried = true;
    if (rc == MOSQ_ERR_TLS && !everAccepted) {
        giveUp(tlsFailure(libraryError));
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        retryLater(errorText(rc));
        return;
    }
    linkUp = true;
    watchSocket();
}

void MqttLink::onConnect(mosquitto *, void *self, int rc)
{
    auto *link = static_cast<MqttLink *>(self);
    if (rc == 0) {
        link->connectionAccepted();
        return;
    }
    const QString reason = QStringLiteral("broker %1:%2 refused the connection: %3")
                               .arg(link->settings.host).arg(link->settings.port)
                               .arg(QString::fromUtf8(mosquitto_connack_string(rc)));
    // A user name, password or client the broker has never taken will not
    // be taken on the next try either. Once in, a refusal may be passing
    // (a broker restarting with its accounts not yet loaded).
    const bool credentials = rc == CONNACK_REFUSED_BAD_USERNAME_PASSWORD || rc == CONNACK_REFUSED_NOT_AUTHORIZED
        || rc == CONNACK_REFUSED_IDENTIFIER_REJECTED;
    if (credentials && !link->everAccepted) {
        QMetaObject::invokeMethod(link, [link, reason] { link->giveUp(reason); }, Qt::QueuedConnection);
        return;
    }
    // The broker closes the link next; we try again after the pause.
    qCWarning(lcMqttLink).noquote() << reason;
}

void MqttLink::connectionAccepted()
{
    connected = true;
    everAccepted = true;
    backoffMs = 0;
    qCInfo(lcMqttLink).noquote() << QStringLiteral("connected to broker %1:%2").arg(settings.host).arg(settings.port);
    for (auto it = subscriptions.cbegin(); it != subscriptions.cend(); ++it)
        mosquitto_subscribe(client, nullptr, it.key().toUtf8().constData(), it.value());
    emit brokerConnected();
}

void MqttLink::onDisconnect(mosquitto *, void *self, int rc)
{
    // Called from inside libmosquitto's own calls: the socket is torn down
    // once control is back in the event loop.
    auto *link = static_cast<MqttLink *>(self);
    const QString reason = rc == 0 ? QStringLiteral("disconnected") : errorText(rc);
    QMetaObject::invokeMethod(link, [link, reason, rc] { link->linkDown(reason, rc); }, Qt::QueuedConnection);
}

void MqttLink::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *link = static_cast<MqttLink *>(self);
    // Read while saying goodbye, for nobody.
    if (link->stopping)
        return;
    emit link->messageReceived(QString::fromUtf8(message->topic),
                               QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                               message->retain);
}

void MqttLink::onPublish(mosquitto *, void *self, int messageId)
{
    auto *link = static_cast<MqttLink *>(self);
    if (messageId == link->goodbyeId)
        link->goodbyeId = -1;
    emit link->delivered(messageId);
}

void MqttLink::onLog(mosquitto *, void *self, int level, const char *text)
{
    if (level == MOSQ_LOG_ERR)
        static_cast<MqttLink *>(self)->libraryError = QString::fromUtf8(text);
}

void MqttLink::linkDown(const QString &reason, int rc)
{
    if (!linkUp || stopping)
        return;
    // A TLS failure before the broker ever took us is the certificate or
    // the port, and stays so.
    if (rc == MOSQ_ERR_TLS && !everAccepted) {
        giveUp(tlsFailure(libraryError));
        return;
    }
    linkUp = false;
    unwatchSocket();
    const bool wasConnected = connected;
    connected = false;
    retryLater(reason);
    if (wasConnected)
        emit brokerLost(reason);
}

void MqttLink::giveUp(const QString &reason)
{
    if (stopping)
        return;
    stopping = true;
    reconnectTimer.stop();
    housekeepingTimer.stop();
    unwatchSocket();
    if (linkUp)
        mosquitto_disconnect(client);
    linkUp = false;
    connected = false;
    qCCritical(lcMqttLink).noquote() << reason;
    // From the event loop: this may be found while the link is being
    // started, before anyone listens.
    QMetaObject::invokeMethod(this, [this, reason] { emit refused(reason); }, Qt::QueuedConnection);
}

QString MqttLink::tlsFailure(const QString &libraryText) const
{
    const bool certificate = libraryText.contains(QLatin1String("certificate verify failed"));
    return QStringLiteral("TLS with broker %1:%2 failed%3: %4")
        .arg(settings.host).arg(settings.port)
        .arg(certificate ? QStringLiteral(": the broker's certificate failed the check against %1").arg(settings.caFile) : QString())
        .arg(libraryText.isEmpty() ? errorText(MOSQ_ERR_TLS) : libraryText);
}

void MqttLink::retryLater(const QString &reason)
{
    backoffMs = backoffMs == 0 ? FIRST_BACKOFF_MS : qMin(backoffMs * 2, MAX_BACKOFF_MS);
    qCWarning(lcMqttLink).noquote() << QStringLiteral("broker %1:%2 unreachable (%3), next attempt in %4 s")
                                           .arg(settings.host).arg(settings.port).arg(reason).arg(backoffMs / 1000);
    reconnectTimer.start(backoffMs);
}

void MqttLink::watchSocket()
{
    unwatchSocket();
    const int fd = mosquitto_socket(client);
    if (fd < 0)
        return;
    readNotifier.reset(new QSocketNotifier(fd, QSocketNotifier::Read));
    connect(readNotifier.data(), &QSocketNotifier::activated, this, &MqttLink::readable);
    writeNotifier.reset(new QSocketNotifier(fd, QSocketNotifier::Write));
    connect(writeNotifier.data(), &QSocketNotifier::activated, this, &MqttLink::writable);
    updateWriteInterest();
}

void MqttLink::unwatchSocket()
{
    readNotifier.reset();
    writeNotifier.reset();
}

// Everything the broker has sent is taken at once. libmosquitto stops
// reading after a packet whenever errno says EAGAIN, which it may still say
// from anything done meanwhile (the acknowledgement's own handling writes
// to the outbox's database): it would then take one packet a wake-up, and
// with a thousand busy stations between two wake-ups the acknowledgements,
// and so the states waiting for room in flight, would trickle.
void MqttLink::readable()
{
    for (int round = 0; round < MAX_READ_ROUNDS; ++round) {
        const int rc = mosquitto_loop_read(client, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            linkDown(errorText(rc), rc);
            return;
        }
        if (!linkUp || !bytesWaiting())
            break;
    }
    // What the acknowledgements let go out leaves now, not a wake-up later.
    if (mosquitto_want_write(client))
        writable();
    else
        updateWriteInterest();
}

bool MqttLink::bytesWaiting() const
{
    int count = 0;
    return ::ioctl(mosquitto_socket(client), FIONREAD, &count) == 0 && count > 0;
}

void MqttLink::writable()
{
    const int rc = mosquitto_loop_write(client, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        linkDown(errorText(rc), rc);
        return;
    }
    updateWriteInterest();
}

void MqttLink::housekeeping()
{
    if (!linkUp)
        return;
    // Keep-alive pings, and the resend of unacknowledged messages.
    const int rc = mosquitto_loop_misc(client);
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0) {
        linkDown(rc != MOSQ_ERR_SUCCESS ? errorText(rc) : QStringLiteral("keep-alive expired"), rc);
        return;
    }
    updateWriteInterest();
}

void MqttLink::updateWriteInterest()
{
    if (writeNotifier)
        writeNotifier->setEnabled(mosquitto_want_write(client));
}
