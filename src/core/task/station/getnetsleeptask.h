#ifndef PARKLINK_GETNETSLEEPTASK_H
#define PARKLINK_GETNETSLEEPTASK_H

/// \file
/// Reading a station's network sleep time.

#include "core/task/readtask.h"

/// Reads how many minutes a station's Ethernet/4G link will still sleep (register 516, 2 bytes).
class GetNetSleepTask : public ReadTask
{
    Q_OBJECT
public:
    /// Constructs the read for a station.
    explicit GetNetSleepTask(Device *device);

    /// Sends the read.
    void init() override;

protected:
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_GETNETSLEEPTASK_H
