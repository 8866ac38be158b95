#include "core/task/readcachetask.h"

#include "core/common/helper.h"
#include "core/device/node.h"
#include "core/device/station.h"

ReadCacheTask::ReadCacheTask(Device *device, unsigned short registerStart,
                             unsigned short registerLength)
    : ReadTask(device)
{
    start = registerStart;
    length = registerLength;
}

void ReadCacheTask::init()
{
    funcode = commandFor({
        {DEVICE_STATION, 0x52, start, length},
        {DEVICE_NODE, 0xF2, start, length},
    }).funcode;
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的寄存器数据").arg(device->getDesc());
    content = QStringLiteral("读取%1的寄存器数据成功").arg(device->getDesc());
}

void ReadCacheTask::parseData(QByteArray &data, QString &text)
{
    message = Helper::byteArray2Text(data);
    const QString page = device->getType() == DEVICE_STATION ? Station::displayCache(start, data)
                                                             : Node::displayCache(start, data);
    // The page text opens with a line break; the caller puts its own.
    text += page.mid(1);
}
