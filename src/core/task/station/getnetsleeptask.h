#ifndef PARKLINK_GETNETSLEEPTASK_H
#define PARKLINK_GETNETSLEEPTASK_H

#include <parklink/core/task/readtask.h>

// Reads how many minutes a station's Ethernet/4G link will still sleep.
class GetNetSleepTask : public ReadTask
{
    Q_OBJECT
public:
    explicit GetNetSleepTask(Device *device);

    void init() override;

protected:
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_GETNETSLEEPTASK_H
