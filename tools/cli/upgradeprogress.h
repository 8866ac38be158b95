#ifndef PARKLINK_CLI_UPGRADEPROGRESS_H
#define PARKLINK_CLI_UPGRADEPROGRESS_H

#include <QString>

class Output;

// Shows how a firmware transfer goes from the upgrade task's progress
// messages ("packet/sent/resent/packets per second"): a bar with packets,
// KiB/s and time left on a terminal, a plain line per tenth otherwise.
class UpgradeProgress
{
public:
    UpgradeProgress(Output *out, int totalPackets);

    // False when the text is not a progress message.
    bool update(const QString &message);
    void finish();

private:
    QString describe(int packet, int resent, double packetsPerSecond) const;

    Output *out;
    int total;
    int shownTenth = -1;
};

#endif // PARKLINK_CLI_UPGRADEPROGRESS_H
