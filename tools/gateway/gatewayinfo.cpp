/*
 * Assembles the gateway's self-description as one JSON object: its name, the compiled-in version,
 * its start time as text, and the settings from withoutSecrets().
 */
#include "gatewayinfo.h"

#include "gatewaysettings.h"
#include "timestamp.h"

QJsonObject GatewayInfo::of(const GatewaySettings &settings, const QDateTime &started)
{
    return {{QStringLiteral("gateway"), settings.name},
            {QStringLiteral("version"), QStringLiteral(PARKLINK_VERSION)},
            {QStringLiteral("started"), Timestamp::text(started)},
            {QStringLiteral("settings"), settings.withoutSecrets()}};
}
