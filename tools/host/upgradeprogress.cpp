/*
 * Parses the upgrade task's progress messages into packet, resend and speed figures, and derives
 * the rate, the time left and the text from them.
 */
#include "upgradeprogress.h"

#include <QStringList>

namespace {

// One packet in KiB: 128 bytes is 0.125 KiB, so 12 packets per second give 1.5 KiB/s.
constexpr double PACKET_KIB = 128.0 / 1024.0;

} // namespace

UpgradeProgress::UpgradeProgress(int totalPackets)
    : packets(qMax(1, totalPackets))
{
}

bool UpgradeProgress::update(const QString &message)
{
    const QStringList parts = message.split(QLatin1Char('/'));
    bool packetOk = false;
    bool speedOk = false;
    const int packet = parts.value(0).toInt(&packetOk);
    const double speed = parts.value(3).toDouble(&speedOk);
    // E.g. "12/40/3/12.0" gives packet 12, 3 resends and 12 packets per second. The second field
    // is not used, and a resend count that does not parse reads as 0.
    if (parts.size() != 4 || !packetOk || !speedOk)
        return false;
    done = qBound(0, packet, packets);
    resends = parts.value(2).toInt();
    packetsPerSecond = speed;
    return true;
}

double UpgradeProgress::kibPerSecond() const
{
    return packetsPerSecond * PACKET_KIB;
}

int UpgradeProgress::secondsLeft() const
{
    if (packetsPerSecond <= 0)
        return -1;
    // Rounds to the nearest second: 28 packets left at 12 per second is 2.33 + 0.5, so 2.
    return int((packets - done) / packetsPerSecond + 0.5);
}

QString UpgradeProgress::figures() const
{
    const int seconds = secondsLeft();
    const QString left = seconds < 0 ? QStringLiteral("--:--")
                                     : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const QString text = QStringLiteral("%1/%2 packets  %3 KiB/s  %4 left")
                             .arg(done)
                             .arg(packets)
                             .arg(kibPerSecond(), 0, 'f', 1)
                             .arg(left);
    return resends > 0 ? text + QStringLiteral("  (%1 resent)").arg(resends) : text;
}

QString UpgradeProgress::bar(int width) const
{
    // E.g. 12 of 40 packets at width 20 fills 6 places and leaves 14 dots.
    const int filled = done * width / packets;
    return QStringLiteral("[%1%2] ").arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')));
}

QJsonObject UpgradeProgress::toJson() const
{
    return {{QStringLiteral("packets"), done},
            {QStringLiteral("total"), packets},
            {QStringLiteral("resends"), resends},
            {QStringLiteral("packetsPerSecond"), packetsPerSecond}};
}
