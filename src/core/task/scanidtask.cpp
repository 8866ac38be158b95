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
    // Further answers may still come in until the next tick ends the task.
    maxRetries = 0;
    message = frame.id;
    // A relay acknowledgement stopped the timer; the end needs its tick.
    if (!timer->isActive())
        timer->start(interval);
    return true;
}
