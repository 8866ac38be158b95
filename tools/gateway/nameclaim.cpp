#include "nameclaim.h"

#include <QRandomGenerator>

namespace {
const char TOPIC_STATUS[] = "parklink/gateway/%1/status";
const char TOPIC_PROBE[] = "parklink/gateway/%1/probe";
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
}

NameClaim::~NameClaim() = default;

void NameClaim::start()
{
    link->subscribe(QString::fromLatin1(TOPIC_STATUS).arg(name), 1);
    link->subscribe(QString::fromLatin1(TOPIC_PROBE).arg(name), 1);
    link->start();
}

// The broker sends what it retained for a subscription before anything
// published after the subscription: once our own probe comes back, an
// online status of our name would have come before it.
void NameClaim::connected()
{
    probe = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    link->publish(QString::fromLatin1(TOPIC_PROBE).arg(name), probe, 1, false);
}

void NameClaim::messageArrived(const QString &topic, const QByteArray &payload)
{
    if (topic == QString::fromLatin1(TOPIC_STATUS).arg(name))
        nameOnline = payload == "online";
    else if (topic == QString::fromLatin1(TOPIC_PROBE).arg(name) && !probe.isEmpty() && payload == probe)
        // Out of the MQTT library's own call before the link is closed.
        QMetaObject::invokeMethod(this, [this, isFree = !nameOnline] { decide(isFree); }, Qt::QueuedConnection);
}

void NameClaim::decide(bool isFree)
{
    if (probe.isEmpty())
        return;
    probe.clear();
    link->stop(QByteArray());
    if (isFree)
        emit free();
    else
        emit taken(QStringLiteral("another gateway named %1 is online at the broker: give each gateway a name of its own (--name)")
                       .arg(name));
}
