#ifndef PARKLINK_WAKEUP433TASK_H
#define PARKLINK_WAKEUP433TASK_H

/// \file
/// Waking a node's radio.

#include "core/task/writetask.h"

/// Sets how long a node's 433 MHz radio stays awake: writes the time to
/// register 0x0202.
class Wakeup433Task : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the command for a node to stay awake for `seconds` (0 to 65535).
    Wakeup433Task(Device *device, int seconds);

    /// Sends the command.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    int seconds; ///< Wake time in seconds; only the low 16 bits reach the node.
};

#endif // PARKLINK_WAKEUP433TASK_H
