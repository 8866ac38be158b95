/*
 * Tallies campaign devices per wave by their state and turns one wave's tally into JSON.
 */
#include "wavecounts.h"

#include <QMap>

QJsonObject WaveCounts::toJson() const
{
    return {{QStringLiteral("wave"), wave},       {QStringLiteral("done"), done},
            {QStringLiteral("failed"), failed},   {QStringLiteral("running"), running},
            {QStringLiteral("pending"), pending}, {QStringLiteral("total"), total()}};
}

QList<WaveCounts> WaveCounts::of(const QList<CampaignDevice> &devices)
{
    // QMap keeps waves in ascending order, and a wave gets an entry only if some device is in it.
    QMap<int, WaveCounts> byWave;
    for (const CampaignDevice &device : devices) {
        WaveCounts &counts = byWave[device.wave];
        counts.wave = device.wave;
        // Any state other than done, failed or running counts as pending.
        if (device.state == QLatin1String("done"))
            ++counts.done;
        else if (device.state == QLatin1String("failed"))
            ++counts.failed;
        else if (device.state == QLatin1String("running"))
            ++counts.running;
        else
            ++counts.pending;
    }
    return byWave.values();
}
