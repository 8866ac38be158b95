/*
 * Sends an upgrade notice to a station or a node as one write of 5 bytes at register 0x0207. The
 * data is a mode byte, value3 in 3 bytes and value1 in 1 byte. The mode byte depends on the device
 * type, on boot or function firmware, on whether the station is reached directly, and on whether
 * the station passes the upgrade on to its nodes.
 */
#include "core/task/upgradenotifytask.h"

#include "connection/ktconnectionmanager.h"
#include "connection/ktserialport.h"
#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
const unsigned short NOTICE_START = 0x0207;
const unsigned short NOTICE_LENGTH = 5;
} // namespace

UpgradeNotifyTask::UpgradeNotifyTask(Device *device, bool isBoot, int value3, int value1)
    : WriteTask(device)
    , isBoot(isBoot)
    , value3(value3)
    , value1(value1)
{
}

void UpgradeNotifyTask::setUpgradeNodeViaStation(bool value)
{
    upgradeNodeViaStation = value;
}

void UpgradeNotifyTask::init()
{
    switch (device->getType()) {
    case DEVICE_STATION:
        funcode = FunctionCode::WRITE_STATION;
        break;
    case DEVICE_NODE:
        funcode = FunctionCode::WRITE_NODE;
        break;
    default:
        Q_ASSERT(false);
    }
    // The register and length are set here by hand instead of through a command table, before
    // BaseTask::init() runs.
    start = NOTICE_START;
    length = NOTICE_LENGTH;
    BaseTask::init();
    initMsg = QStringLiteral("正在通知升级%1").arg(device->getDesc());
    content = QStringLiteral("通知升级%1完成").arg(device->getDesc());
}

void UpgradeNotifyTask::buildDataCmd(QByteArray &data)
{
    data.append(static_cast<char>(modeByte()));
    data.append(Helper::uint2ByteArray(static_cast<unsigned int>(value3), 3));
    data.append(Helper::uint2ByteArray(static_cast<unsigned int>(value1), 1));
}

unsigned char UpgradeNotifyTask::modeByte() const
{
    unsigned char mode = 0;
    switch (device->getType()) {
    case DEVICE_STATION:
        // Example: a boot notice to a station on a cable gives 8, and over a wireless serial link
        // gives 2. With upgradeNodeViaStation the value moves to the high nibble, so 8 becomes
        // 0x80 and 1 becomes 0x10.
        if (reachesStationDirectly())
            mode = isBoot ? 8 : 4;
        else
            mode = isBoot ? 2 : 1;
        if (upgradeNodeViaStation)
            mode <<= 4;
        break;
    case DEVICE_NODE:
        // A node gets the same values as a station behind a wireless link, and never the shifted
        // form.
        mode = isBoot ? 2 : 1;
        break;
    default:
        Q_ASSERT(false);
    }
    return mode;
}

// A station on a cable or on the network, as opposed to one behind a
// wireless serial link.
bool UpgradeNotifyTask::reachesStationDirectly() const
{
    // Without an open transport nothing goes out anyway; the task then
    // times out like any other instead of stopping the host.
    if (!connectionManager->isOpen())
        return true;
    // Any connection that is not a KTSerialPort counts as direct; a serial port counts as direct
    // only when getIsWired() is true.
    auto *serialPort = qobject_cast<KTSerialPort *>(connectionManager->getConn());
    return serialPort == nullptr || serialPort->getIsWired();
}
