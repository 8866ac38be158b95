/*
 * Each task here sends one write to a station's node command window. ClearStateTask sends the node
 * ID followed by the OR of the chosen clear bits. AddOrDeleteNodeTask reuses its init() and window
 * but sends a single add or delete bit instead. Both tasks build their payload through
 * nodeCommand().
 */
#include "core/task/station/clearstatetask.h"

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
// Command bits of the node command window.
const unsigned char CLEAR_LOGIN = 0x01;
const unsigned char CLEAR_SET = 0x04;
const unsigned char CLEAR_UPGRADE = 0x08;
const unsigned char DELETE_NODE_BIT = 0x10;
const unsigned char ADD_NODE_BIT = 0x20;

// The payload is the bytes string2ByteArray makes of the node ID, followed by one command byte.
QByteArray nodeCommand(const QString &nodeId, unsigned char bits)
{
    return Helper::string2ByteArray(nodeId) + QByteArray(1, static_cast<char>(bits));
}
} // namespace

ClearStateTask::ClearStateTask(Device *device, QString nodeId, ClearStateTask::CmdFlag flag)
    : WriteTask(device)
    , nodeId(nodeId)
    , flag(flag)
{
    Q_ASSERT(nodeId.length() == 6);
}

void ClearStateTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::WRITE_STATION, 768, 4}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在清除%1中的节点状态").arg(device->getDesc());
    content = QStringLiteral("清除%1中的节点状态完成").arg(device->getDesc());
}

void ClearStateTask::buildDataCmd(QByteArray &data)
{
    // Example: clearLogin and clearUpgrade set give 0x01 | 0x08 = 0x09, and no flag set sends a
    // command byte of 0.
    const unsigned char bits = (flag.clearLogin ? CLEAR_LOGIN : 0)
        | (flag.clearSet ? CLEAR_SET : 0) | (flag.clearUpgrade ? CLEAR_UPGRADE : 0);
    data.append(nodeCommand(nodeId, bits));
}

AddOrDeleteNodeTask::AddOrDeleteNodeTask(Device *device, QString nodeId,
                                         AddOrDeleteNodeTask::CmdType cmdType)
    : ClearStateTask(device, nodeId, CmdFlag{false, false, false})
    , cmdType(cmdType)
{
}

void AddOrDeleteNodeTask::init()
{
    // The base init() runs first to choose the command, so the two texts assigned after it replace
    // the base's clear-state texts.
    ClearStateTask::init();
    const QString operation =
        cmdType == ADD_NODE ? QStringLiteral("添加节点") : QStringLiteral("删除节点");
    initMsg = QStringLiteral("正在向%1 %2 %3").arg(device->getDesc(), operation, nodeId);
    content = QStringLiteral("向%1 %2 %3 完成").arg(device->getDesc(), operation, nodeId);
}

void AddOrDeleteNodeTask::buildDataCmd(QByteArray &data)
{
    data.append(nodeCommand(nodeId, cmdType == ADD_NODE ? ADD_NODE_BIT : DELETE_NODE_BIT));
}
