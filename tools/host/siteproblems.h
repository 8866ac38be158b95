#ifndef PARKLINK_HOST_SITEPROBLEMS_H
#define PARKLINK_HOST_SITEPROBLEMS_H

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "sitedatabase.h"

// What a site's devices show that a technician should look at: nodes not
// heard for long, low node batteries, devices of a kind on firmware other
// than most of their kind, and nodes a station lists that were never heard.
class SiteProblems
{
public:
    struct Limits {
        int lostSeconds = 3600;     // a node last heard longer ago than this is lost
        double lowVoltage = 3.3;    // a node below this many volts runs low
    };

    SiteProblems(const QList<SiteDevice> &devices, const Limits &limits, const QDateTime &now);

    // The problems of one device, each a short text; empty when it has none.
    QStringList of(const SiteDevice &device) const;
    // One line per kind of problem, for a summary: "nodes lost for more
    // than 1 h (3): 000001, 000002, 000003".
    QStringList summary() const;

private:
    static QString key(const SiteDevice &device);
    void add(const SiteDevice &device, const QString &problem, const QString &category);

    QHash<QString, QStringList> byDevice;
    QStringList categories;                     // in the order first met
    QHash<QString, QStringList> devicesOf;      // category -> device IDs
    QStringList versionLines;
};

#endif // PARKLINK_HOST_SITEPROBLEMS_H
