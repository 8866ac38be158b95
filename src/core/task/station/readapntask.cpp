/*
 * Reads 76 bytes from station register 180 and lets the Station parse them into the result text.
 */
#include "core/task/station/readapntask.h"

#include "core/device/station.h"
#include "core/protocol/functioncode.h"

ReadApnTask::ReadApnTask(Device *device)
    : ReadTask(device)
{
}

void ReadApnTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::READ_STATION, 180, 76}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的APN").arg(device->getDesc());
    content = QStringLiteral("读取%1的APN成功").arg(device->getDesc());
}

void ReadApnTask::parseData(QByteArray &data, QString &text)
{
    // The cast takes the device to be a Station; the only command listed in init() is for a
    // station.
    text += static_cast<Station *>(device)->parseApn(data);
}
