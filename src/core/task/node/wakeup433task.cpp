/*
 * Wakes a node's radio: init() picks the node write code and the two-byte range at 0x0202, and
 * buildDataCmd() appends the wake time as an unsigned integer of the range's length.
 */
#include "core/task/node/wakeup433task.h"

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

Wakeup433Task::Wakeup433Task(Device *device, int seconds)
    : WriteTask(device)
    , seconds(seconds)
{
}

void Wakeup433Task::init()
{
    useCommand(commandFor({{DEVICE_NODE, FunctionCode::WRITE_NODE, 0x0202, 2}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在准备唤醒%1").arg(device->getDesc());
    content = QStringLiteral("%1唤醒成功").arg(device->getDesc());
}

void Wakeup433Task::buildDataCmd(QByteArray &data)
{
    data.append(Helper::uint2ByteArray(static_cast<unsigned int>(seconds), length));
}
