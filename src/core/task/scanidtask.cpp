#include "core/task/scanidtask.h"

#include <QTimer>

#include "core/device/device.h"

ScanIdTask::ScanIdTask(Device *device)
    : ReadTask(device)
{
    start = 0;
    length = 12;
}

void ScanIdTask::init()
{
    funcode = commandFor({
        {DEVICE_STATION, 0x52, 0, 12},
        {DEVICE_NODE, 0xF2, 0, 12},
        {DEVICE_DTU, 0xD2, 0, 12},
    }).funcode;
    BaseTask::init();
}

void ScanIdTask::process(FrameStruct &frame)
{
    receiveFrame(frame);
    // Any device of the kind may answer: the ID is what we are looking for.
    if (frame.type == device->getType() && frame.code == funcode)
        processFrame(frame);
}

bool ScanIdTask::processFrame(FrameStruct &frame)
{
    // Further answers may still come in until the resend that is due
    // (a whole interval once a relaying station has stopped the resends).
    if (!inFinalWait())
        endAsDoneAfter(timer->isActive() ? timer->remainingTime() : interval);
    message = frame.id;
    return true;
}
