#ifndef PARKLINK_SCANIDTASK_H
#define PARKLINK_SCANIDTASK_H

#include <parklink/core/task/readtask.h>

// Finds out which devices of a kind answer: every device that replies to a
// short read is reported by its ID as a message, then the task ends.
class ScanIdTask : public ReadTask
{
    Q_OBJECT
public:
    explicit ScanIdTask(Device *device);

    void init() override;
    void process(FrameStruct &frame) override;

protected:
    bool processFrame(FrameStruct &frame) override;
};

#endif // PARKLINK_SCANIDTASK_H
