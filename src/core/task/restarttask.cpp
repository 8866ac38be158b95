#include "core/task/restarttask.h"

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
const int DTU_REPLY_LENGTH = 2;
const char RESTART_VALUE = 0x01;
} // namespace

RestartTask::RestartTask(Device *device)
    : WriteTask(device)
{
}

void RestartTask::init()
{
    useCommand(commandFor({
        {DEVICE_STATION, FunctionCode::WRITE_STATION, 512, 1},
        {DEVICE_NODE, FunctionCode::WRITE_NODE, 512, 1},
        {DEVICE_DTU, FunctionCode::RESTART_DTU, 0, 0},
    }));
    BaseTask::init();
    initMsg = QStringLiteral("正在重启%1").arg(device->getDesc());
    content = QStringLiteral("%1重启完成").arg(device->getDesc());
}

bool RestartTask::processFrame(FrameStruct &frame)
{
    // For a DTU only the reply's length is checked; its bytes are not examined.
    if (device->getType() == DEVICE_DTU)
        return frame.data.length() == DTU_REPLY_LENGTH;
    return WriteTask::processFrame(frame);
}

QByteArray RestartTask::buildData()
{
    if (device->getType() == DEVICE_DTU)
        return dtuShortRequest();
    return WriteTask::buildData();
}

void RestartTask::buildDataCmd(QByteArray &data)
{
    const DeviceType type = device->getType();
    if (type != DEVICE_STATION && type != DEVICE_NODE)
        Q_ASSERT(false);
    data += RESTART_VALUE;
}
