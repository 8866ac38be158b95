/*
 * Publishes retained Home Assistant discovery documents for stations and nodes, and withdraws them
 * all on request. deviceDescribed() builds a binary sensor config for a station's connection or a
 * node's occupancy and passes it to publish(). publish() adds an origin block, skips a document
 * identical to the last one on the same topic, and hands the rest to the outbox. The published map
 * is the shared state: it deduplicates, remembers versions, and lists what to clear when a remove
 * payload arrives on the gateway's control topic. After a remove, the removed flag stops all
 * further publishing.
 */
#include "homeassistantdiscovery.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "mqttlink.h"
#include "outbox.h"

namespace {
Q_LOGGING_CATEGORY(lcHomeAssistant, "parklink.gateway.homeassistantdiscovery", QtInfoMsg)

// The gateway's retained station status says "online" as a boolean.
const char ONLINE_TEMPLATE[] = "{{ 'online' if value_json.online else 'offline' }}";

// Home Assistant groups entities into devices by the identifiers list. sw_version is left out when
// no version is known, rather than sent empty.
QJsonObject device(const QString &identifier, const QString &name, const QString &model, const QString &version)
{
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{identifier}},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("manufacturer"), QStringLiteral("parklink")},
                       {QStringLiteral("model"), model}};
    if (!version.isEmpty())
        device.insert(QStringLiteral("sw_version"), version);
    return device;
}

// Available while a status topic of the gateway's says "online": true.
QJsonObject statusAvailability(const QString &topic)
{
    // Availability here follows the JSON online boolean through the template.
    // gatewayAvailability(), by contrast, matches the plain online and offline payloads.
    return {{QStringLiteral("topic"), topic}, {QStringLiteral("value_template"), QLatin1String(ONLINE_TEMPLATE)}};
}

QString stationIdentifier(const QString &id)
{
    // The same text builds unique_id values and the via_device link, so a node of station 3 points
    // to parklink_station_3.
    return QStringLiteral("parklink_station_") + id;
}

QString nodeIdentifier(const QString &id)
{
    return QStringLiteral("parklink_node_") + id;
}
} // namespace

HomeAssistantDiscovery::HomeAssistantDiscovery(const QString &prefix, const QString &gateway, Outbox *outbox,
                                               MqttLink *link, QObject *parent)
    : QObject(parent), prefix(prefix), gateway(gateway), outbox(outbox),
      controlTopic(QStringLiteral("parklink/gateway/%1/homeassistant").arg(gateway))
{
    // Subscribed at construction, so a remove request can arrive before anything is published; the
    // map is then simply empty.
    link->subscribe(controlTopic, 1);
    // messageReceived carries every message of the link, so messageArrived() filters by topic
    // itself.
    connect(link, &MqttLink::messageReceived, this, &HomeAssistantDiscovery::messageArrived);
}

void HomeAssistantDiscovery::deviceDescribed(const QString &kind, const QString &id, const QString &station,
                                             const QString &version)
{
    // Once removed, nothing is published again for the rest of this object's life.
    if (removed)
        return;
    // Any kind other than station is treated as a node.
    const bool isStation = kind == QLatin1String("station");
    // For example, station 12 gives station_12_connectivity and node 7 gives node_7_occupancy.
    // These name the config topic, which is also the key in published.
    const QString objectId = isStation ? QStringLiteral("station_%1_connectivity").arg(id) : QStringLiteral("node_%1_occupancy").arg(id);
    // A device that joins again keeps the version it was last known by
    // until it tells its version anew.
    const QString known = version.isEmpty() ? published.value(configTopic(objectId))
                                                  .value(QStringLiteral("device")).toObject()
                                                  .value(QStringLiteral("sw_version")).toString()
                                            : version;
    // this-> is needed because the parameter station hides the member function station().
    publish(objectId, isStation ? this->station(id, known) : node(id, station, known));
}

QJsonObject HomeAssistantDiscovery::gatewayAvailability() const
{
    // Every entity is unavailable while the gateway's own status is anything but the payload
    // online.
    return {{QStringLiteral("topic"), QStringLiteral("parklink/gateway/%1/status").arg(gateway)},
            {QStringLiteral("payload_available"), QStringLiteral("online")},
            {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
}

// Connected while its status says online; a station of a gateway that went
// away is unavailable rather than connected.
QJsonObject HomeAssistantDiscovery::station(const QString &id, const QString &version) const
{
    // state_topic reads the station's status JSON, and the template turns its online boolean into
    // ON or OFF.
    return {{QStringLiteral("name"), QStringLiteral("Connection")},
            {QStringLiteral("unique_id"), stationIdentifier(id) + QStringLiteral("_connectivity")},
            {QStringLiteral("device_class"), QStringLiteral("connectivity")},
            {QStringLiteral("state_topic"), QStringLiteral("parklink/station/%1/status").arg(id)},
            {QStringLiteral("value_template"), QStringLiteral("{{ 'ON' if value_json.online else 'OFF' }}")},
            {QStringLiteral("availability"), QJsonArray{gatewayAvailability()}},
            {QStringLiteral("device"), device(stationIdentifier(id), QStringLiteral("Parking station %1").arg(id),
                                              QStringLiteral("parking station"), version)}};
}

// A space is known while its gateway, its station and the node itself are
// online.
QJsonObject HomeAssistantDiscovery::node(const QString &id, const QString &station, const QString &version) const
{
    // ::device names the file-level helper, since the local variable being declared, also called
    // device, hides it from its own initializer onward.
    QJsonObject device =
        ::device(nodeIdentifier(id), QStringLiteral("Parking space %1").arg(id), QStringLiteral("parking node"), version);
    // via_device links the node to its station's device through the same identifier that station()
    // gives that device.
    device.insert(QStringLiteral("via_device"), stationIdentifier(station));
    // With availability_mode all, the sensor is available only while each of the three topics
    // reports available: the gateway's, the station's and the node's.
    return {{QStringLiteral("name"), QStringLiteral("Occupancy")},
            {QStringLiteral("unique_id"), nodeIdentifier(id) + QStringLiteral("_occupancy")},
            {QStringLiteral("device_class"), QStringLiteral("occupancy")},
            {QStringLiteral("state_topic"), QStringLiteral("parklink/node/%1/parking").arg(id)},
            {QStringLiteral("value_template"), QStringLiteral("{{ 'ON' if value_json.occupied else 'OFF' }}")},
            {QStringLiteral("availability"),
             QJsonArray{gatewayAvailability(), statusAvailability(QStringLiteral("parklink/station/%1/status").arg(station)),
                        statusAvailability(QStringLiteral("parklink/node/%1/status").arg(id))}},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device}};
}

QString HomeAssistantDiscovery::configTopic(const QString &objectId) const
{
    // With the default prefix and node 7, this is
    // homeassistant/binary_sensor/parklink/node_7_occupancy/config.
    return QStringLiteral("%1/binary_sensor/parklink/%2/config").arg(prefix, objectId);
}

void HomeAssistantDiscovery::publish(const QString &objectId, const QJsonObject &config)
{
    QJsonObject document = config;
    // origin is added before the comparison, so it is part of what is compared and stored.
    document.insert(QStringLiteral("origin"), QJsonObject{{QStringLiteral("name"), QStringLiteral("parklink-gateway")},
                                                          {QStringLiteral("sw_version"), QStringLiteral(PARKLINK_VERSION)}});
    const QString topic = configTopic(objectId);
    // A station that dials in again, or a node heard again, changes nothing.
    if (published.value(topic) == document)
        return;
    // Recorded before posting. A later remove clears exactly the topics in this map.
    published.insert(topic, document);
    // Posted retained, so Home Assistant finds the document even when it subscribes later.
    outbox->postJson(topic, document, Publication::State, 1, true);
}

void HomeAssistantDiscovery::messageArrived(const QString &topic, const QByteArray &payload)
{
    // Whitespace around remove is ignored, so remove followed by a newline also counts. Any other
    // payload on the control topic does nothing.
    if (topic != controlTopic || payload.trimmed() != "remove")
        return;
    qCInfo(lcHomeAssistant).noquote() << QStringLiteral("removing %1 Home Assistant discovery documents").arg(published.size());
    // Set before the clearing posts, so that later deviceDescribed() calls publish nothing.
    removed = true;
    // An empty retained document is how Home Assistant is told that an
    // entity is gone.
    for (auto config = published.cbegin(); config != published.cend(); ++config)
        outbox->post({config.key(), QByteArray(), 1, true, Publication::State});
    // Cleared so that a second remove posts nothing, since no topic is left to clear.
    published.clear();
}
