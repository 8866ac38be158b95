#include "core/task/upgrade2task.h"

#include <QLoggingCategory>
#include <QTimer>

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
Q_LOGGING_CATEGORY(lcUpgrade2Task, "parklink.task.upgrade2task", QtInfoMsg)

// The device has two of these waits for its first request.
const int FIRST_REQUEST_WAITS = 2;
// The device asks again for a packet it missed; the library never repeats
// one by itself.
const int SENDS_PER_REQUEST = 1;
const char VERSION_MARK = '\xFF';
} // namespace

Upgrade2Task::Upgrade2Task(Device *device, QList<QByteArray> frames, bool isBoot,
                           QString firmwareVersion)
    : UpgradeTask(device, frames, isBoot)
    , firmwareVersion(firmwareVersion)
{
    Q_ASSERT(firmwareVersion.length() == 6);
    interval = timings.nextRequestWait;
    maxRetries = SENDS_PER_REQUEST;
    currentIndex = -1;
}

void Upgrade2Task::setNodeFirmware2station(bool value)
{
    nodeFirmware2station = value;
}

void Upgrade2Task::init()
{
    const int boot = isBoot ? 1 : 0;
    switch (device->getType()) {
    case DEVICE_STATION:
        funcode = (nodeFirmware2station ? FunctionCode::STATION_NODE_FUNCTION_FIRMWARE
                                        : FunctionCode::STATION_UPGRADE_FUNCTION)
            + boot;
        break;
    case DEVICE_NODE:
        funcode = FunctionCode::NODE_FUNCTION_PACKET + boot;
        break;
    default:
        Q_ASSERT(false);
    }
    Q_ASSERT(connectionManager != nullptr);
    Q_ASSERT(device != nullptr);
    Q_ASSERT(funcode != 0);
    awaitDevice(FIRST_REQUEST_WAITS * timings.firstRequestWait);
    state = STATE_RUNNING;
    setTransferTexts();
}

bool Upgrade2Task::processFrame(FrameStruct &frame)
{
    if (frame.data.size() < RESPONSE_LENGTH)
        return false;
    seq = static_cast<unsigned char>(frame.data.at(0));
    const int kind = responseKind(frame);
    const int index = responseIndex(frame);
    lastTime = now();
    if (kind != PACKET_LAST && index > lastIndex()) {
        refuseRequest(index);
        return false;
    }
    if (currentIndex < 0) {
        startTime = lastTime;
    } else if (index == currentIndex) {
        qCInfo(lcUpgrade2Task).noquote() << QStringLiteral("重发");
        resendCount += 1;
    } else {
        ackCount += 1;
    }
    currentIndex = index;
    if (kind == PACKET_LAST)
        return completeTransfer();
    // A request that follows the last packet still gets its packet: the
    // device is missing it, so the transfer is not over yet.
    maxRetries = SENDS_PER_REQUEST;
    sendPacket();
    return false;
}

// The device was told of, or counts on, more packets than the image has:
// answering with the last packet again would only keep it asking.
void Upgrade2Task::refuseRequest(int index)
{
    end(STATE_FAILED);
    content = QStringLiteral("向%1 %2 传输%3失败：设备需要更大的固件（请求第 %4 包，固件只有 %5 包）")
                  .arg(getDeviceName(device->getType()), device->id, firmwareName())
                  .arg(index + 1)
                  .arg(frames.size());
    qCInfo(lcUpgrade2Task).noquote() << content;
}

QByteArray Upgrade2Task::buildData()
{
    return UpgradeTask::buildData() + QByteArray(1, VERSION_MARK)
        + Helper::string2ByteArray(firmwareVersion);
}
