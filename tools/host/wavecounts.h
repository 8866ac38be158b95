#ifndef PARKLINK_HOST_WAVECOUNTS_H
#define PARKLINK_HOST_WAVECOUNTS_H

#include <QJsonObject>
#include <QList>

#include "campaignstore.h"

// How far one wave of a campaign has got: its devices by state.
struct WaveCounts {
    int wave = 0;
    int done = 0;
    int failed = 0;
    int running = 0;
    int pending = 0;

    int total() const { return done + failed + running + pending; }
    // {"wave", "done", "failed", "running", "pending", "total"}
    QJsonObject toJson() const;

    // One entry per wave the devices are in, by wave number.
    static QList<WaveCounts> of(const QList<CampaignDevice> &devices);
};

#endif // PARKLINK_HOST_WAVECOUNTS_H
