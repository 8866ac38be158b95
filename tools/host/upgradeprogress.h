#ifndef PARKLINK_HOST_UPGRADEPROGRESS_H
#define PARKLINK_HOST_UPGRADEPROGRESS_H

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// How a firmware transfer goes, from the upgrade task's progress messages
// ("packet/sent/resent/packets per second"): packets, KiB/s, time left and
// resends, as figures and as text for a line or a bar.
class UpgradeProgress
{
public:
    explicit UpgradeProgress(int totalPackets = 1);

    // False when the text is not a progress message; the figures then stay.
    bool update(const QString &message);

    int packet() const { return done; }
    int total() const { return packets; }
    int resent() const { return resends; }
    int percent() const { return done * 100 / packets; }
    // Tenths of the transfer done, 0 to 10.
    int tenth() const { return done * 10 / packets; }
    double kibPerSecond() const;
    // -1 while the speed is not known yet.
    int secondsLeft() const;

    // "12/40 packets  1.5 KiB/s  0:19 left", and "  (3 resent)" after
    // resends.
    QString figures() const;
    // "[######..................] " `width` characters wide inside.
    QString bar(int width) const;
    // {"packets", "total", "resends", "packetsPerSecond"}: the transfer in
    // a few figures, for a result that would otherwise list every message.
    QJsonObject toJson() const;

private:
    int packets;
    int done = 0;
    int resends = 0;
    double packetsPerSecond = 0;
};

Q_DECLARE_METATYPE(UpgradeProgress)

#endif // PARKLINK_HOST_UPGRADEPROGRESS_H
