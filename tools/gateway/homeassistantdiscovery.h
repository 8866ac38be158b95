#ifndef PARKLINK_GATEWAY_HOMEASSISTANTDISCOVERY_H
#define PARKLINK_GATEWAY_HOMEASSISTANTDISCOVERY_H

#include <QJsonObject>
#include <QObject>
#include <QHash>
#include <QString>

class MqttLink;
class Outbox;

// Makes the gateway's stations and nodes show up in Home Assistant by
// itself, through its MQTT discovery: each node's space as an occupancy
// sensor and each station's connection as a connectivity sensor, read
// straight from the gateway's own state topics. The discovery documents are
// retained, so Home Assistant finds them whenever it starts. A "remove" on
// the gateway's homeassistant topic takes every document it published away
// again, and no more are published while the gateway runs.
class HomeAssistantDiscovery : public QObject
{
    Q_OBJECT
public:
    HomeAssistantDiscovery(const QString &prefix, const QString &gateway, Outbox *outbox, MqttLink *link,
                           QObject *parent = nullptr);

    // A station or node that joined the gateway, or whose firmware version
    // became known or changed ("station" or "node"; `station` is the node's
    // station, `version` empty while unknown).
    void deviceDescribed(const QString &kind, const QString &id, const QString &station, const QString &version);

private:
    QJsonObject station(const QString &id, const QString &version) const;
    QJsonObject node(const QString &id, const QString &station, const QString &version) const;
    QJsonObject gatewayAvailability() const;
    QString configTopic(const QString &objectId) const;
    void publish(const QString &objectId, const QJsonObject &config);
    void messageArrived(const QString &topic, const QByteArray &payload);

    QString prefix;
    QString gateway;
    Outbox *outbox;
    QString controlTopic;
    QHash<QString, QJsonObject> published;   // by config topic
    bool removed = false;
};

#endif // PARKLINK_GATEWAY_HOMEASSISTANTDISCOVERY_H
