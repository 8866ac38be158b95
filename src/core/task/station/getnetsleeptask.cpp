/*
 * Reads two bytes from station register 516 and appends them to the result text as the remaining
 * sleep minutes.
 */
#include "core/task/station/getnetsleeptask.h"

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

GetNetSleepTask::GetNetSleepTask(Device *device)
    : ReadTask(device)
{
}

void GetNetSleepTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::READ_STATION, 516, 2}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的剩余网络休眠时间").arg(device->getDesc());
    content = QStringLiteral("读取%1的剩余网络休眠时间成功").arg(device->getDesc());
}

void GetNetSleepTask::parseData(QByteArray &data, QString &text)
{
    // Only the first two bytes are decoded, so any further bytes in the reply are ignored.
    text += QStringLiteral("\t剩余分钟: %1").arg(Helper::byteArray2Uint(data.left(2)));
}
