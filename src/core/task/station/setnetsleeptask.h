#ifndef PARKLINK_SETNETSLEEPTASK_H
#define PARKLINK_SETNETSLEEPTASK_H

#include <parklink/core/task/writetask.h>

// Puts a station's Ethernet/4G link to sleep for a number of minutes.
class SetNetSleepTask : public WriteTask
{
    Q_OBJECT
public:
    SetNetSleepTask(Device *device, int minutes);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    int minutes; // only the low 16 bits reach the station
};

#endif // PARKLINK_SETNETSLEEPTASK_H
