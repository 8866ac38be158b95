/*
 * Writes the APN block that the Station builds to 76 bytes at station register 180.
 */
#include "core/task/station/writeapntask.h"

#include "core/device/station.h"
#include "core/protocol/functioncode.h"

WriteApnTask::WriteApnTask(Device *device)
    : WriteTask(device)
{
}

void WriteApnTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::WRITE_STATION, 180, 76}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在写入%1APN").arg(device->getDesc());
    content = QStringLiteral("写入%1APN完成").arg(device->getDesc());
}

void WriteApnTask::buildDataCmd(QByteArray &data)
{
    // The cast takes the device to be a Station, and its buildApnCmd() result is appended as it
    // is.
    data.append(static_cast<Station *>(device)->buildApnCmd());
}
