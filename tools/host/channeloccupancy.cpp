#include "channeloccupancy.h"

#include <QStringList>

#include "core/common/options.h"

QVector<bool> channelOccupancy(const QString &stateText)
{
    const QString heading = QStringLiteral("频点占用情况：");
    const int at = stateText.indexOf(heading);
    if (at < 0)
        return {};
    const QStringList lines = stateText.mid(at + heading.size()).split(QLatin1Char('\n'));
    // One line per frequency, in the list's order, right after the heading;
    // "没有扫频" stands on the heading line itself when there was no scan.
    if (lines.size() < FREQUENCIES.size() + 1 || !lines.first().isEmpty())
        return {};
    QVector<bool> occupied;
    for (int i = 0; i < FREQUENCIES.size(); ++i) {
        const QString line = lines.at(i + 1);
        const QString prefix = QStringLiteral("  ") + FREQUENCIES.at(i);
        if (line == prefix + QStringLiteral("  ->占用"))
            occupied << true;
        else if (line == prefix + QStringLiteral("  空闲"))
            occupied << false;
        else
            return {};
    }
    return occupied;
}
