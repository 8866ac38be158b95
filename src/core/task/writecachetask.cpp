/*
 * Writes bytes the host supplies to a chosen register range of a station or a node. It reuses
 * WriteTask's request building and reply check. Only the function code choice and the payload
 * appended after the header differ.
 */
#include "core/task/writecachetask.h"

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

WriteCacheTask::WriteCacheTask(Device *device, unsigned short registerStart,
                               unsigned short registerLength, QByteArray bytes)
    : WriteTask(device)
    , cacheData(std::move(bytes))
{
    start = registerStart;
    length = registerLength;
    // buildData() asserts header plus `length` bytes, so the stored bytes must match the range
    // exactly.
    Q_ASSERT(cacheData.length() == length);
}

void WriteCacheTask::init()
{
    // Only the function code is taken from the table; start and length stay as the constructor set
    // them.
    funcode = commandFor({
        {DEVICE_STATION, FunctionCode::WRITE_STATION, start, length},
        {DEVICE_NODE, FunctionCode::WRITE_NODE, start, length},
    }).funcode;
    BaseTask::init();
    initMsg = QStringLiteral("正在写入%1的寄存器数据").arg(device->getDesc());
    content = QStringLiteral("写入%1的寄存器数据成功").arg(device->getDesc());
}

void WriteCacheTask::buildDataCmd(QByteArray &data)
{
    data += cacheData;
}
