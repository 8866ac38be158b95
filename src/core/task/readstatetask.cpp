/*
 * Reads a device's running state. A station or node gets ReadTask's register read of the range
 * chosen in init(). A DTU gets its two-byte short request, and its six-byte reply is decoded here.
 * Both paths pass the status bytes to Device::parseStatus().
 */
#include "core/task/readstatetask.h"

#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
// A DTU answers its own short form: two leading bytes (the second 1 when the
// module could read its state), then four status bytes.
const int DTU_REPLY_LENGTH = 6;
const int DTU_STATUS_OFFSET = 2;
const int DTU_STATUS_LENGTH = 4;
} // namespace

ReadStateTask::ReadStateTask(Device *device)
    : ReadTask(device)
{
}

void ReadStateTask::init()
{
    useCommand(commandFor({
        {DEVICE_STATION, FunctionCode::READ_STATION, 1024, 60},
        {DEVICE_NODE, FunctionCode::READ_NODE, 1024, 42},
        {DEVICE_DTU, FunctionCode::READ_DTU_STATE, 0, 0},
    }));
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的运行状态").arg(device->getDesc());
    content = QStringLiteral("读取%1的运行状态成功").arg(device->getDesc());
}

bool ReadStateTask::processFrame(FrameStruct &frame)
{
    if (device->getType() != DEVICE_DTU)
        return ReadTask::processFrame(frame);
    // A DTU reply counts only when it is six bytes long and its second byte is 1; any other reply
    // is ignored while the resends go on.
    if (frame.data.length() != DTU_REPLY_LENGTH || frame.data.at(1) != 1)
        return false;
    QByteArray status = frame.data.mid(DTU_STATUS_OFFSET, DTU_STATUS_LENGTH);
    content += device->parseStatus(status);
    return true;
}

QByteArray ReadStateTask::buildData()
{
    if (device->getType() == DEVICE_DTU)
        return dtuShortRequest();
    return ReadTask::buildData();
}

void ReadStateTask::parseData(QByteArray &data, QString &text)
{
    // Replaces ReadTask's parseConfig() decoding, so the register bytes are read as status.
    text += device->parseStatus(data);
}
