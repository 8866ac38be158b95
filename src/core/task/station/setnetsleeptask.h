#ifndef PARKLINK_SETNETSLEEPTASK_H
#define PARKLINK_SETNETSLEEPTASK_H

/// \file
/// Putting a station's network link to sleep.

#include "core/task/writetask.h"

/// Puts a station's Ethernet/4G link to sleep for a number of minutes (register 516).
class SetNetSleepTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the command for a station to sleep for `minutes` (0 to 65535).
    SetNetSleepTask(Device *device, int minutes);

    /// Sends the command.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    int minutes; ///< Sleep time in minutes; only the low 16 bits reach the station.
};

#endif // PARKLINK_SETNETSLEEPTASK_H
