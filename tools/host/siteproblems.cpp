/*
 * Turns a list of site devices into the problems a technician should see and a summary of them.
 * The constructor counts every device's firmware per kind and version, and checks nodes alone for
 * being never heard, lost longer than the limit, or under the voltage limit. For each kind running
 * two or more versions, it keeps a versions line and flags each device off the common version.
 * add() files each problem under the device's kind-and-ID key and, given a category, under that
 * category. of() and summary() only read what the constructor filled.
 */
#include "siteproblems.h"

#include <QCoreApplication>
#include <QMap>

namespace {

// At most this many IDs in a summary line; the count tells the rest.
const int SUMMARY_IDS = 10;

// A device's own problems are shown in the window, in its language; the
// command line installs no translation and keeps the English.
QString translated(const char *text)
{
    return QCoreApplication::translate("SiteProblems", text);
}

// "2 d", "5 h", "12 min", "40 s": the largest unit that fits.
QString duration(qint64 seconds)
{
    // Whole units, truncated: 5400 s gives "1 h", 86399 s gives "23 h".
    if (seconds >= 86400)
        return translated(QT_TRANSLATE_NOOP("SiteProblems", "%1 d")).arg(seconds / 86400);
    if (seconds >= 3600)
        return translated(QT_TRANSLATE_NOOP("SiteProblems", "%1 h")).arg(seconds / 3600);
    if (seconds >= 60)
        return translated(QT_TRANSLATE_NOOP("SiteProblems", "%1 min")).arg(seconds / 60);
    return translated(QT_TRANSLATE_NOOP("SiteProblems", "%1 s")).arg(seconds);
}

// "firmware 010300, most nodes run 010400", a whole sentence per kind.
QString uncommonFirmware(const QString &kind)
{
    if (kind == QLatin1String("station"))
        return translated(QT_TRANSLATE_NOOP("SiteProblems", "firmware %1, most stations run %2"));
    if (kind == QLatin1String("dtu"))
        return translated(QT_TRANSLATE_NOOP("SiteProblems", "firmware %1, most dtus run %2"));
    return translated(QT_TRANSLATE_NOOP("SiteProblems", "firmware %1, most nodes run %2"));
}

QString plural(const QString &kind)
{
    return kind + QLatin1Char('s');
}

// The version most devices of the kind run; of equally common ones the
// highest, as the one a site is moving to.
QString commonVersion(const QMap<QString, int> &counts)
{
    // QMap walks versions in ascending text order, and ">=" lets a later equal count win.
    // {"010300": 2, "010400": 2} gives "010400"; an empty map gives an empty text.
    QString common;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= most) {
            most = it.value();
            common = it.key();
        }
    }
    return common;
}

} // namespace

SiteProblems::SiteProblems(const QList<SiteDevice> &devices, const Limits &limits, const QDateTime &now)
{
    QMap<QString, QMap<QString, int>> versions;   // kind -> version -> devices
    for (const SiteDevice &device : devices) {
        // Counted before the node filter, so stations and DTUs take part in the version check too.
        if (!device.appVersion.isEmpty())
            ++versions[device.kind][device.appVersion];
        if (device.kind != QLatin1String("node"))
            continue;
        // A node with no first sighting has no last one to measure silence from, so its other
        // checks are skipped.
        if (!device.firstSeen.isValid()) {
            add(device, translated(QT_TRANSLATE_NOOP("SiteProblems", "never heard, listed by station %1")).arg(device.station),
                QStringLiteral("nodes listed but never heard"));
            continue;
        }
        // Negative when lastSeen lies after now, which never counts as lost.
        const qint64 silent = device.lastSeen.secsTo(now);
        // Strictly longer: with the 3600 s default, 3600 s is not lost and 7300 s reads "lost:
        // last heard 2 h ago".
        if (silent > limits.lostSeconds) {
            add(device, translated(QT_TRANSLATE_NOOP("SiteProblems", "lost: last heard %1 ago")).arg(duration(silent)),
                QStringLiteral("nodes lost for more than %1").arg(duration(limits.lostSeconds)));
        }
        // NaN means the voltage was never read.
        if (!qIsNaN(device.voltage) && device.voltage < limits.lowVoltage) {
            add(device, translated(QT_TRANSLATE_NOOP("SiteProblems", "low voltage: %1 V")).arg(device.voltage),
                QStringLiteral("nodes below %1 V").arg(limits.lowVoltage));
        }
    }
    for (auto kind = versions.cbegin(); kind != versions.cend(); ++kind) {
        // One version only: nothing is mixed.
        if (kind.value().size() < 2)
            continue;
        const QString common = commonVersion(kind.value());
        QStringList counted;
        for (auto it = kind.value().cbegin(); it != kind.value().cend(); ++it)
            counted << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
        // Kept in English, e.g. "nodes run 2 firmware versions: 010300 (3), 010400 (5)".
        versionLines << QStringLiteral("%1 run %2 firmware versions: %3")
                            .arg(plural(kind.key()))
                            .arg(kind.value().size())
                            .arg(counted.join(QStringLiteral(", ")));
        for (const SiteDevice &device : devices) {
            // A device with no known version is never called uncommon.
            if (device.kind == kind.key() && !device.appVersion.isEmpty() && device.appVersion != common) {
                add(device, uncommonFirmware(kind.key()).arg(device.appVersion, common), QString());
            }
        }
    }
}

QStringList SiteProblems::of(const SiteDevice &device) const
{
    return byDevice.value(key(device));
}

QStringList SiteProblems::summary() const
{
    QStringList lines;
    for (const QString &category : categories) {
        const QStringList ids = devicesOf.value(category);
        // With 12 IDs, the first 10 are shown, then ", ...", while the count still says 12.
        QString shown = QStringList(ids.mid(0, SUMMARY_IDS)).join(QStringLiteral(", "));
        if (ids.size() > SUMMARY_IDS)
            shown += QStringLiteral(", ...");
        lines << QStringLiteral("%1 (%2): %3").arg(category).arg(ids.size()).arg(shown);
    }
    // Category lines first, in the order first met, then one line per mixed kind.
    return lines + versionLines;
}

QString SiteProblems::key(const SiteDevice &device)
{
    // The kind is part of the key, so a station and a node with the same ID keep separate problem
    // lists.
    return device.kind + QLatin1Char(' ') + device.id;
}

// Mixed versions have their own summary lines: no category.
void SiteProblems::add(const SiteDevice &device, const QString &problem, const QString &category)
{
    byDevice[key(device)] << problem;
    if (category.isEmpty())
        return;
    if (!categories.contains(category))
        categories << category;
    // The summary shows bare IDs; the category's wording already names the kind.
    devicesOf[category] << device.id;
}
