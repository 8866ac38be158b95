#ifndef PARKLINK_CHANGEIDTASK_H
#define PARKLINK_CHANGEIDTASK_H

/// \file
/// Changing a device's ID.

#include <QString>

#include "core/task/writetask.h"

/// Gives a device a new ID. The command goes to the current ID; the reply
/// comes from the new one. The device object keeps its old ID: take the
/// device with the new ID from DeviceManager for further tasks.
class ChangeIDTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the change of `device` to `newId`, hex text of 4 characters
    /// for a station and 6 for a node or a DTU (another length is a programming
    /// error, caught when the task starts).
    ChangeIDTask(Device *device, QString newId);

    /// Chooses code and range for the device kind and sends the command.
    void init() override;
    /// Accepts the reply from the device under its new ID.
    void process(FrameStruct &frame) override;

protected:
    void buildDataCmd(QByteArray &data) override;

    QString newId; ///< The ID to give the device.
};

#endif // PARKLINK_CHANGEIDTASK_H
