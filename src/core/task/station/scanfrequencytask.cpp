/*
 * Orders a station to start a frequency scan by writing one byte to register 513. The content
 * tells the user to read the running status two minutes later.
 */
#include "core/task/station/scanfrequencytask.h"

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
const char START_SCAN = 0x01;
} // namespace

ScanFrequencyTask::ScanFrequencyTask(Device *device)
    : WriteTask(device)
{
}

void ScanFrequencyTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::WRITE_STATION, 513, 1}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在命令%1扫频").arg(device->getDesc());
    content = QStringLiteral("%1收到扫频命令，请在2分钟后读取运行状态").arg(device->getDesc());
}

void ScanFrequencyTask::buildDataCmd(QByteArray &data)
{
    // One byte, matching the length of 1 chosen in init().
    data.append(START_SCAN);
}
