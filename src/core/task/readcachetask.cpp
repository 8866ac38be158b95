#include "core/task/readcachetask.h"

#include "core/common/helper.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/protocol/functioncode.h"

namespace {

// A station keeps its APN block in registers 180 to 255: the lengths of
// name, user and password at 193 to 195, then the three texts from 196 on,
// each closed by a zero byte.
const int APN_LENGTHS = 193;
const int APN_TEXTS = 196;
const int APN_END = 256;

// Registers [first, last) of a station page that may hold the APN password:
// exactly the password's when the page holds the lengths it depends on,
// otherwise every register from where it could begin.
struct Hidden {
    int first;
    int last;
};

Hidden passwordRegisters(int start, const QByteArray &page)
{
    auto lengthAt = [&](int reg) {
        const int offset = reg - start;
        return offset >= 0 && offset < page.size() ? int(static_cast<unsigned char>(page.at(offset))) : -1;
    };
    const int name = lengthAt(APN_LENGTHS);
    const int user = lengthAt(APN_LENGTHS + 1);
    const int password = lengthAt(APN_LENGTHS + 2);
    if (name < 0 || user < 0)
        return {APN_TEXTS, APN_END};
    const int first = APN_TEXTS + name + 1 + user + 1;
    return {first, password < 0 ? APN_END : first + password};
}

// The hex dump of a page, with "**" for every byte that may be the APN
// password: the dump is shown and logged, the password must not be.
QString pageDump(DeviceType type, int start, const QByteArray &page)
{
    if (type != DEVICE_STATION)
        return Helper::byteArray2Text(page);
    const Hidden hidden = passwordRegisters(start, page);
    QString text;
    for (int offset = 0; offset < page.size(); ++offset) {
        const int reg = start + offset;
        text += reg >= hidden.first && reg < hidden.last ? QStringLiteral("** ")
                                                          : Helper::byteArray2Text(page.mid(offset, 1));
    }
    return text;
}

} // namespace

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
        {DEVICE_STATION, FunctionCode::READ_STATION, start, length},
        {DEVICE_NODE, FunctionCode::READ_NODE, start, length},
    }).funcode;
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的寄存器数据").arg(device->getDesc());
    content = QStringLiteral("读取%1的寄存器数据成功").arg(device->getDesc());
}

void ReadCacheTask::parseData(QByteArray &data, QString &text)
{
    message = pageDump(device->getType(), start, data);
    const QString page = device->getType() == DEVICE_STATION ? Station::displayCache(start, data)
                                                             : Node::displayCache(start, data);
    // The page text opens with a line break; the caller puts its own.
    text += page.mid(1);
}
