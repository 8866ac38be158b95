#ifndef PARKLINK_GATEWAY_GATEWAYINFO_H
#define PARKLINK_GATEWAY_GATEWAYINFO_H

#include <QDateTime>
#include <QJsonObject>

struct GatewaySettings;

// What a gateway says about itself on its retained info topic, for an
// operator who wants to know what runs where: its name, version, when it
// started and the settings it runs with, never a secret.
class GatewayInfo
{
public:
    static QJsonObject of(const GatewaySettings &settings, const QDateTime &started);
};

#endif // PARKLINK_GATEWAY_GATEWAYINFO_H
