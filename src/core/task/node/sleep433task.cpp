/*
 * Puts a node's radio to sleep: init() picks the node write code and the two-byte range at 0x0204,
 * and buildDataCmd() appends the sleep time as an unsigned integer of the range's length.
 */
#include "core/task/node/sleep433task.h"

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

Sleep433Task::Sleep433Task(Device *device, int seconds)
    : WriteTask(device)
    , seconds(seconds)
{
}

void Sleep433Task::init()
{
    useCommand(commandFor({{DEVICE_NODE, FunctionCode::WRITE_NODE, 0x0204, 2}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在准备休眠%1").arg(device->getDesc());
    content = QStringLiteral("%1休眠成功").arg(device->getDesc());
}

void Sleep433Task::buildDataCmd(QByteArray &data)
{
    data.append(Helper::uint2ByteArray(static_cast<unsigned int>(seconds), length));
}
