#ifndef PARKLINK_UPGRADENOTIFYTASK_H
#define PARKLINK_UPGRADENOTIFYTASK_H

/// \file
/// Announcing an upgrade.

#include "core/task/writetask.h"

/// Tells a station or a node, with one register write (5 bytes at register
/// 0x0207), that an upgrade is coming: which firmware, over which channel,
/// and two values of the host.
class UpgradeNotifyTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the notice to a station or a node; `isBoot` announces boot
    /// firmware, otherwise function firmware. `value3` is written as 3 bytes,
    /// `value1` as 1 byte.
    UpgradeNotifyTask(Device *device, bool isBoot, int value3, int value1);

    /// The station passes the upgrade on to its nodes; set before the task
    /// starts.
    void setUpgradeNodeViaStation(bool value);

    /// Sends the notice.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    bool isBoot; ///< Boot firmware when true, function firmware otherwise.
    int value3; ///< Host value written as 3 bytes, big-endian.
    int value1; ///< Host value written as 1 byte.
    bool upgradeNodeViaStation = false; ///< The station passes the upgrade on to its nodes.

private:
    unsigned char modeByte() const;
    bool reachesStationDirectly() const;
};

#endif // PARKLINK_UPGRADENOTIFYTASK_H
