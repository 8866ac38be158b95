#include "core/task/scanidtask.h"

#include <QTimer>

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

ScanIdTask::ScanIdTask(Device *device)
    : ReadTask(device)
{
    start = 0;
    length = 12;
}

void ScanIdTask::init()
{
    funcode = commandFor({
        {DEVICE_STATION, FunctionCode::READ_STATION, 0, 12},
        {DEVICE_NODE, FunctionCode::READ_NODE, 0, 12},
        {DEVICE_DTU, FunctionCode::READ_DTU, 0, 12},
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
