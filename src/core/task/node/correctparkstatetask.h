#ifndef PARKLINK_CORRECTPARKSTATETASK_H
#define PARKLINK_CORRECTPARKSTATETASK_H

/// \file
/// Correcting a node's parking state.

#include "core/task/writetask.h"

/// Tells a node that its parking space is empty so that it corrects its
/// parking state (writes 0x02 to register 0x0201).
class CorrectParkStateTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the correction of a node.
    explicit CorrectParkStateTask(Device *device);

    /// Sends the command.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_CORRECTPARKSTATETASK_H
