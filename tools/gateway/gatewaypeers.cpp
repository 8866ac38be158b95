/*
 * Tracks the other gateways and the stations they hold from the status topics on the broker.
 * start() subscribes to both wildcard status topics, and statusArrived() takes each message on
 * them, splitting gateway statuses from station statuses by the topic's second level. The online
 * set and the claims map are the shared state. A station claim is stored only for a gateway
 * already in the online set, so a gateway's status must arrive before its stations' statuses
 * count. The query methods read both together.
 */
#include "gatewaypeers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include "mqttlink.h"

namespace {
Q_LOGGING_CATEGORY(lcGatewayPeers, "parklink.gateway.gatewaypeers", QtInfoMsg)

const char TOPIC_GATEWAY_STATUS_ALL[] = "parklink/gateway/+/status";
const char TOPIC_STATION_STATUS_ALL[] = "parklink/station/+/status";

const QByteArray ONLINE = QByteArrayLiteral("online");

// Built once on first use and then shared. The pattern is anchored, so the whole topic must match:
// for parklink/gateway/gw1/status, group 1 is gateway and group 2 is gw1.
const QRegularExpression &statusPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("parklink/(gateway|station)/([^/]+)/status")));
    return pattern;
}
} // namespace

GatewayPeers::GatewayPeers(const QString &name, MqttLink *mqtt, QObject *parent)
    : QObject(parent), name(name), mqtt(mqtt)
{
}

void GatewayPeers::start()
{
    mqtt->subscribe(QLatin1String(TOPIC_GATEWAY_STATUS_ALL), 1);
    mqtt->subscribe(QLatin1String(TOPIC_STATION_STATUS_ALL), 1);
}

bool GatewayPeers::isStatusTopic(const QString &topic)
{
    return statusPattern().match(topic).hasMatch();
}

void GatewayPeers::statusArrived(const QString &topic, const QByteArray &payload, bool retained)
{
    const QRegularExpressionMatch match = statusPattern().match(topic);
    // Topics with extra or missing levels, such as parklink/station/a/b/status, fail the anchored
    // match and are dropped.
    if (!match.hasMatch())
        return;
    if (match.captured(1) == QLatin1String("gateway"))
        gatewayStatus(match.captured(2), payload);
    else
        stationStatus(match.captured(2), payload, retained);
}

void GatewayPeers::gatewayStatus(const QString &gateway, const QByteArray &payload)
{
    // This gateway's own status never enters the online set, so holderOf() and answersForUnheld()
    // only ever weigh other gateways.
    if (gateway == name)
        return;
    // Any payload other than exactly online counts as offline, including the empty payload of a
    // deleted retained status.
    const bool isOnline = payload == ONLINE;
    // When the state does not change, a repeated or re-delivered status neither logs nor emits.
    if (isOnline == online.contains(gateway))
        return;
    qCInfo(lcGatewayPeers).noquote() << QStringLiteral("gateway %1 %2").arg(gateway, isOnline ? QStringLiteral("online") : QStringLiteral("offline"));
    if (isOnline) {
        online.insert(gateway);
        return;
    }
    online.remove(gateway);
    // Each station recorded as held by this gateway is announced released. The claims stay in the
    // map, but holderOf() ignores them while the gateway is not online.
    for (auto claim = claims.cbegin(); claim != claims.cend(); ++claim) {
        if (claim->gateway == gateway)
            emit released(claim.key());
    }
}

// Gateways publish their stations online and offline, and never delete a
// status: a deleted one, or one that names a gateway that is not online,
// says nothing about who holds the station.
void GatewayPeers::stationStatus(const QString &stationId, const QByteArray &payload, bool retained)
{
    // A payload that is not a JSON object, such as an empty one, yields an empty object. Its
    // station field cannot equal stationId, so the message is ignored.
    const QJsonObject status = QJsonDocument::fromJson(payload).object();
    const QString gateway = status.value(QStringLiteral("gateway")).toString();
    if (status.value(QStringLiteral("station")).toString() != stationId || gateway == name || !online.contains(gateway))
        return;
    if (!status.value(QStringLiteral("online")).toBool()) {
        // Only the gateway named in the stored claim can drop it. An offline report from another
        // gateway leaves the claim in place.
        if (claims.value(stationId).gateway == gateway) {
            claims.remove(stationId);
            emit released(stationId);
        }
        return;
    }
    // A missing or malformed connected field gives an invalid QDateTime, which is stored and
    // passed on as it is.
    const QDateTime connected = QDateTime::fromString(status.value(QStringLiteral("connected")).toString(), Qt::ISODateWithMs);
    claims.insert(stationId, {gateway, connected});
    // Retained statuses replayed on subscribing only fill the map. claimed is emitted just for
    // statuses published while this gateway listens.
    if (!retained)
        emit claimed(stationId, gateway, connected);
}

QString GatewayPeers::holderOf(const QString &stationId) const
{
    const auto found = claims.constFind(stationId);
    // A claim whose gateway has since gone offline yields an empty text, as if nobody held the
    // station.
    return found != claims.constEnd() && online.contains(found->gateway) ? found->gateway : QString();
}

QDateTime GatewayPeers::heldSince(const QString &stationId) const
{
    // With no claim, value() returns a default Claim, so the result is an invalid QDateTime.
    return claims.value(stationId).connected;
}

bool GatewayPeers::answersForUnheld() const
{
    // True unless some online gateway's name sorts before this one by QString comparison. For
    // example, name gw-b with gw-a online gives false. With no other gateway online, the result is
    // true.
    for (const QString &other : online) {
        if (other < name)
            return false;
    }
    return true;
}
