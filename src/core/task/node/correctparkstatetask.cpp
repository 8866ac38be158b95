/*
 * Makes a node correct its parking state: init() picks the node write code and the one-byte range
 * at 0x0201, and buildDataCmd() supplies the value 0x02, meaning no car.
 */
#include "core/task/node/correctparkstatetask.h"

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
const char NO_CAR = 0x02;
} // namespace

CorrectParkStateTask::CorrectParkStateTask(Device *device)
    : WriteTask(device)
{
}

void CorrectParkStateTask::init()
{
    useCommand(commandFor({{DEVICE_NODE, FunctionCode::WRITE_NODE, 0x0201, 1}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在将%1的状态纠正为无车").arg(device->getDesc());
    content = QStringLiteral("%1收到纠正无车的命令，将进行纠正，请不要产生干扰").arg(device->getDesc());
}

void CorrectParkStateTask::buildDataCmd(QByteArray &data)
{
    data.append(NO_CAR);
}
