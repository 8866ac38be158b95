#ifndef PARKLINK_RESTARTTASK_H
#define PARKLINK_RESTARTTASK_H

/// \file
/// Restarting a device.

#include "core/task/writetask.h"

/// Makes a device restart: writes 1 to register 512 of a station or a node,
/// or sends a DTU its restart command (code 0xD4).
class RestartTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs a restart of `device`.
    explicit RestartTask(Device *device);

    /// Chooses code and range for the device kind and sends the command.
    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_RESTARTTASK_H
