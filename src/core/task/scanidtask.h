#ifndef PARKLINK_SCANIDTASK_H
#define PARKLINK_SCANIDTASK_H

/// \file
/// Finding the devices that answer.

#include "core/task/readtask.h"

/// Finds out which devices of a kind answer: every device that replies to a
/// short read (12 bytes from register 0) is reported by its ID as a message,
/// then the task ends as done at the next timer tick. The ID of the device
/// the task is built for does not matter; the content stays empty.
class ScanIdTask : public ReadTask
{
    Q_OBJECT
public:
    /// Constructs a scan for devices of the kind of `device`.
    explicit ScanIdTask(Device *device);

    /// Sends the read to the kind of `device`.
    void init() override;
    /// Accepts a reply from any device of the kind, whatever its ID.
    void process(FrameStruct &frame) override;

protected:
    bool processFrame(FrameStruct &frame) override;
};

#endif // PARKLINK_SCANIDTASK_H
