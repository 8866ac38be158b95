/*
 * Writes a sleep time in minutes to station register 516 as one two-byte write.
 */
#include "core/task/station/setnetsleeptask.h"

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

SetNetSleepTask::SetNetSleepTask(Device *device, int minutes)
    : WriteTask(device)
    , minutes(minutes)
{
}

void SetNetSleepTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::WRITE_STATION, 516, 2}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在设置%1进行休眠").arg(device->getDesc());
    content = QStringLiteral("设置%1进行休眠完成").arg(device->getDesc());
}

void SetNetSleepTask::buildDataCmd(QByteArray &data)
{
    // length is the 2 bytes of the command chosen in init(), so this needs init() to have run. A
    // value of 90 goes out as uint2ByteArray's two bytes for 90.
    data.append(Helper::uint2ByteArray(static_cast<unsigned int>(minutes), length));
}
