#ifndef PARKLINK_UPGRADENOTIFYTASK_H
#define PARKLINK_UPGRADENOTIFYTASK_H

#include <parklink/core/task/writetask.h>

// Tells a station or a node, with one register write, that an upgrade is
// coming: which firmware, over which channel, and two values of the host.
class UpgradeNotifyTask : public WriteTask
{
    Q_OBJECT
public:
    // `value3` is written as 3 bytes, `value1` as 1 byte.
    UpgradeNotifyTask(Device *device, bool isBoot, int value3, int value1);

    // The station passes the upgrade on to its nodes; set before the task
    // starts.
    void setUpgradeNodeViaStation(bool value);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    bool isBoot;
    int value3;
    int value1;
    bool upgradeNodeViaStation = false;

private:
    unsigned char modeByte() const;
    bool reachesStationDirectly() const;
};

#endif // PARKLINK_UPGRADENOTIFYTASK_H
