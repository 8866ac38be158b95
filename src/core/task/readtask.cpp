/*
 * Reads a register range. init() picks the code and range for the device kind, and buildData()
 * sends the register header for that range. processFrame() accepts a reply made of the header plus
 * exactly that many bytes, and passes the register bytes to parseData().
 */
#include "core/task/readtask.h"

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

ReadTask::ReadTask(Device *device)
    : BaseTask(device)
{
}

void ReadTask::init()
{
    useCommand(commandFor({
        {DEVICE_NODE, FunctionCode::READ_NODE, 0, 116},
        {DEVICE_STATION, FunctionCode::READ_STATION, 0, 116},
        {DEVICE_DTU, FunctionCode::READ_DTU, 0, 30},
    }));
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的参数").arg(device->getDesc());
    content = QStringLiteral("读取%1的参数成功").arg(device->getDesc());
}

bool ReadTask::processFrame(FrameStruct &frame)
{
    // For example, a node parameter read of 116 bytes accepts only 121 data bytes that echo start
    // 0 and length 116.
    if (frame.data.length() != length + REGISTER_HEADER_LENGTH
        || !echoesRange(frame.data, start, length))
        return false;
    QByteArray registers = frame.data.mid(REGISTER_HEADER_LENGTH);
    QString text;
    parseData(registers, text);
    content += QStringLiteral("\n") + text;
    return true;
}

QByteArray ReadTask::buildData()
{
    return registerHeader(start, length);
}

void ReadTask::parseData(QByteArray &data, QString &text)
{
    text += device->parseConfig(data);
}

void ReadTask::useCommand(const RegisterCommand &command)
{
    funcode = command.funcode;
    start = command.start;
    length = command.length;
}
