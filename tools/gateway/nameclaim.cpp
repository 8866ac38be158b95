#include "nameclaim.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

namespace {
Q_LOGGING_CATEGORY(lcNameClaim, "parklink.gateway.nameclaim", QtInfoMsg)

const char TOPIC_STATUS[] = "parklink/gateway/%1/status";
const char TOPIC_PROBE[] = "parklink/gateway/%1/probe";
const QByteArray ANSWER_PREFIX = QByteArrayLiteral("online ");
// A running gateway answers within milliseconds; this leaves room for a
// busy one on a slow link, and is still far shorter than the broker's
// keep-alive.
const int LIVE_SIGN_MS = 5000;
} // namespace

NameClaim::NameClaim(const QString &name, MqttLink::Settings settings, QObject *parent)
    : QObject(parent), name(name)
{
    settings.willTopic.clear();
    settings.willPayload.clear();
    settings.clientId += QStringLiteral("-check");
    link = std::make_unique<MqttLink>(settings);
    connect(link.get(), &MqttLink::brokerConnected, this, &NameClaim::connected);
    connect(link.get(), &MqttLink::messageReceived, this, &NameClaim::messageArrived);
    connect(link.get(), &MqttLink::refused, this, &NameClaim::refused);
    liveSign.setSingleShot(true);
    liveSign.setInterval(LIVE_SIGN_MS);
    connect(&liveSign, &QTimer::timeout, this, [this] {
        qCInfo(lcNameClaim).noquote() << QStringLiteral("no gateway named %1 answered within %2 s: its online status "
                                                        "is left from an earlier run and is taken over")
                                             .arg(this->name).arg(LIVE_SIGN_MS / 1000);
        decide(true);
    });
}

NameClaim::~NameClaim() = default;

QString NameClaim::probeTopic(const QString &name)
{
    return QString::fromLatin1(TOPIC_PROBE).arg(name);
}

QByteArray NameClaim::answerTo(const QByteArray &payload)
{
    return payload.isEmpty() || payload.startsWith(ANSWER_PREFIX) ? QByteArray() : ANSWER_PREFIX + payload;
}

void NameClaim::start()
{
    link->subscribe(QString::fromLatin1(TOPIC_STATUS).arg(name), 1);
    link->subscribe(probeTopic(name), 1);
    link->start();
}

// The broker sends what it retained for a subscription before anything
// published after the subscription: once our own probe comes back, an
// online status of our name would have come before it.
void NameClaim::connected()
{
    probe = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    link->publish(probeTopic(name), probe, 1, false);
}

void NameClaim::messageArrived(const QString &topic, const QByteArray &payload, bool retained)
{
    if (probe.isEmpty())
        return;
    // Each step out of the MQTT library's own call, before the link is closed.
    if (topic == QString::fromLatin1(TOPIC_STATUS).arg(name)) {
        nameOnline = payload == "online";
        // Said just now, not kept from before: a live gateway's status, or
        // the will of one that is gone.
        if (!retained && liveSign.isActive())
            QMetaObject::invokeMethod(this, [this, isFree = !nameOnline] { decide(isFree); }, Qt::QueuedConnection);
    } else if (topic == probeTopic(name) && payload == probe) {
        QMetaObject::invokeMethod(this, &NameClaim::probeReturned, Qt::QueuedConnection);
    } else if (topic == probeTopic(name) && payload == answerTo(probe)) {
        QMetaObject::invokeMethod(this, [this] { decide(false); }, Qt::QueuedConnection);
    }
}

void NameClaim::probeReturned()
{
    if (probe.isEmpty() || liveSign.isActive())
        return;
    if (!nameOnline) {
        decide(true);
        return;
    }
    qCInfo(lcNameClaim).noquote() << QStringLiteral("gateway %1 is online at the broker: waiting for it to answer").arg(name);
    liveSign.start();
}

void NameClaim::decide(bool isFree)
{
    if (probe.isEmpty())
        return;
    probe.clear();
    liveSign.stop();
    link->stop(QByteArray());
    if (isFree)
        emit free();
    else
        emit taken(QStringLiteral("another gateway named %1 is online at the broker: give each gateway a name of its own (--name)")
                       .arg(name));
}
