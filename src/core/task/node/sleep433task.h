#ifndef PARKLINK_SLEEP433TASK_H
#define PARKLINK_SLEEP433TASK_H

/// \file
/// Putting a node's radio to sleep.

#include "core/task/writetask.h"

/// Sets how long a node's 433 MHz radio (and its MCU) sleeps: writes the
/// time to register 0x0204.
class Sleep433Task : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the command for a node to sleep for `seconds` (0 to 65535).
    Sleep433Task(Device *device, int seconds);

    /// Sends the command.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    int seconds; ///< Sleep time in seconds; only the low 16 bits reach the node.
};

#endif // PARKLINK_SLEEP433TASK_H
