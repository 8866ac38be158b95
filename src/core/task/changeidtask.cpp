/*
 * Gives a device a new ID. init() checks the ID's length for the device kind, picks the write code
 * and register range, and hands sending to BaseTask::init(). buildDataCmd() supplies the ID bytes
 * for the write request. process() accepts only a reply that comes under the new ID.
 */
#include "core/task/changeidtask.h"

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

ChangeIDTask::ChangeIDTask(Device *device, QString newId)
    : WriteTask(device)
    , newId(std::move(newId))
{
}

void ChangeIDTask::init()
{
    switch (device->getType()) {
    case DEVICE_STATION:
        // Q_ASSERT is compiled out of release builds, so these length checks catch a wrong ID only
        // in debug builds.
        Q_ASSERT(newId.length() == 4);
        break;
    case DEVICE_NODE:
    case DEVICE_DTU:
        Q_ASSERT(newId.length() == 6);
        break;
    default:
        Q_ASSERT(false);
    }
    // The code and range must be set before BaseTask::init(), which builds and sends the command
    // from them.
    useCommand(commandFor({
        {DEVICE_STATION, FunctionCode::WRITE_STATION, 9, 3},
        {DEVICE_NODE, FunctionCode::WRITE_NODE, 5, 3},
        {DEVICE_DTU, FunctionCode::WRITE_DTU, 8, 4},
    }));
    BaseTask::init();
    initMsg = QStringLiteral("正在更改%1的ID").arg(device->getDesc());
    // content holds the success text; finish() replaces it if the task times out or is cancelled.
    content = QStringLiteral("更改%1的ID成功").arg(device->getDesc())
        + QStringLiteral("\n\t新ID: %1").arg(newId);
}

void ChangeIDTask::process(FrameStruct &frame)
{
    receiveFrame(frame);
    // The reply is matched against newId rather than the device's own ID, because the device
    // answers under the ID it has just taken.
    if (frame.type == device->getType() && sameId(frame.id, newId) && frame.code == funcode
        && WriteTask::processFrame(frame)) {
        end(STATE_DONE);
        return;
    }
    // A frame that is not the reply is passed on; in answer mode, a frame from the node itself is
    // answered with the command.
    answerNode(frame);
}

void ChangeIDTask::buildDataCmd(QByteArray &data)
{
    // For a node, six hex characters become the three bytes that fill the range from register 5.
    const QByteArray idBytes = Helper::string2ByteArray(newId);
    switch (device->getType()) {
    case DEVICE_NODE:
        data += idBytes;
        break;
    case DEVICE_STATION:
    case DEVICE_DTU:
        // The ID field is three bytes wide; a station's two-byte ID sits
        // behind a zero byte, and a DTU's register range has one in front.
        data += '\0' + idBytes;
        break;
    default:
        Q_ASSERT(false);
    }
}
