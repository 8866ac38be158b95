/*
 * Parses slash-separated upgrade messages of four fields, reading the first, third and fourth as
 * packet number, resent count and packets per second, and prints them through Output. On a
 * terminal every message redraws a bar; elsewhere a line appears only when the upgrade reaches a
 * further tenth. finish closes the progress line.
 */
#include "upgradeprogress.h"

#include <QStringList>

#include "output.h"

namespace {

constexpr int BAR_WIDTH = 24;
// Packets per second times 0.125 gives KiB/s, so 40 packets/s shows as 5.0.
constexpr double PACKET_KIB = 128.0 / 1024.0;

QString timeLeft(int packets, double packetsPerSecond)
{
    if (packetsPerSecond <= 0)
        return QStringLiteral("--:--");
    // Rounded to the nearest second: 300 packets at 40 per second is 7.5 s, shown as "0:08".
    const int seconds = int(packets / packetsPerSecond + 0.5);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

UpgradeProgress::UpgradeProgress(Output *out, int totalPackets)
    : out(out), total(qMax(1, totalPackets))
{
}

bool UpgradeProgress::update(const QString &message)
{
    const QStringList parts = message.split(QLatin1Char('/'));
    bool packetOk = false;
    bool speedOk = false;
    const int packet = parts.value(0).toInt(&packetOk);
    const double speed = parts.value(3).toDouble(&speedOk);
    if (parts.size() != 4 || !packetOk || !speedOk)
        return false;
    const int done = qBound(0, packet, total);
    const QString text = describe(done, parts.value(2).toInt(), speed);
    if (out->terminal()) {
        out->progress(text);
        return true;
    }
    // For packet 57 of 200 this gives 570 / 200 = 2.
    const int tenth = done * 10 / total;
    if (tenth > shownTenth) {
        shownTenth = tenth;
        out->progress(text);
    }
    return true;
}

void UpgradeProgress::finish()
{
    out->endProgress();
}

QString UpgradeProgress::describe(int packet, int resent, double packetsPerSecond) const
{
    const QString figures = QStringLiteral("%1/%2 packets  %3 KiB/s  %4 left")
                                .arg(packet)
                                .arg(total)
                                .arg(packetsPerSecond * PACKET_KIB, 0, 'f', 1)
                                .arg(timeLeft(total - packet, packetsPerSecond));
    const QString resends = resent > 0 ? QStringLiteral("  (%1 resent)").arg(resent) : QString();
    if (!out->terminal())
        return QStringLiteral("upgrade: ") + figures + resends;
    const int filled = packet * BAR_WIDTH / total;
    return QStringLiteral("[%1%2] ").arg(QString(filled, QLatin1Char('#')), QString(BAR_WIDTH - filled, QLatin1Char('.')))
        + figures + resends;
}
