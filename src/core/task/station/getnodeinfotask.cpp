/*
 * Reads a station's node list one record per reply. Each outgoing command is a write of the zero
 * node ID into the node window, followed by a read of 20 bytes from that window, and the task's
 * timer resends the pair. processFrame() collects each well-formed record and restarts a silence
 * wait each time. It reports completion at the end record, and finish() then sorts the records and
 * appends them to the content as a text table.
 */
#include "core/task/station/getnodeinfotask.h"

#include <QTimer>

#include <algorithm>

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/functioncode.h"

namespace {
const unsigned short NODE_WINDOW_START = 768;

QString tableLine(int number, const NodeInfo &info)
{
    // The %12 and %13 markers put the row number first and the heartbeat before the mode. asprintf
    // pads the number to two columns, so row 3 reads "3 ".
    QString line = QStringLiteral("\n%12 %1 %2   %3  %4  %5   %6   %7 %8 %9 %10 %13 %11")
                       .arg(info.getId())
                       .arg(info.getPosition())
                       .arg(info.getStateLogin())
                       .arg(info.getStateAlive())
                       .arg(info.getStateSet())
                       .arg(info.getStateUpgrade())
                       .arg(info.getStatePark())
                       .arg(info.getFrequency())
                       .arg(info.getVersion())
                       .arg(info.getLostTime())
                       .arg(info.getNodeMode())
                       .arg(QString::asprintf("%-2d", number))
                       .arg(info.getHeartbeat());
    // The host colours nodes without a position, and lost nodes.
    if (info.getPosition().toInt() == 0)
        line += QStringLiteral("<blue>");
    else if (info.getStateAlive() == QStringLiteral("×"))
        line += QStringLiteral("<red>");
    return line;
}
} // namespace

GetNodeInfoTask::GetNodeInfoTask(Device *device)
    : ReadTask(device)
{
}

void GetNodeInfoTask::init()
{
    useCommand(commandFor({{DEVICE_STATION, FunctionCode::READ_STATION, NODE_WINDOW_START, 20}}));
    BaseTask::init();
    initMsg = QStringLiteral("正在读取%1的节点信息列表").arg(device->getDesc());
    content = QStringLiteral("读取%1的节点信息列表成功").arg(device->getDesc());
}

void GetNodeInfoTask::finish()
{
    content += buildTable();
    BaseTask::finish();
}

// Every read of the list travels behind a write of a zero node ID into the
// node window; the timer resends the pair as one command.
void GetNodeInfoTask::buildCmd()
{
    FrameStruct rewind;
    rewind.type = device->getType();
    rewind.id = device->id;
    rewind.code = FunctionCode::WRITE_STATION;
    // The write carries one zero byte, then start and 3 as two-byte values, then the bytes of the
    // node ID "000000".
    rewind.data = QByteArray(1, '\0') + Helper::uint2ByteArray(start, 2)
        + Helper::uint2ByteArray(3, 2) + Helper::string2ByteArray(QStringLiteral("000000"));
    BaseTask::buildCmd();
    // Prepending after BaseTask::buildCmd() puts the write frame ahead of the read in cmd, so both
    // go out together on every send.
    cmd.prepend(ProtocolParser::buildFrame(rewind));
}

bool GetNodeInfoTask::processFrame(FrameStruct &frame)
{
    // A reply whose data is not the header plus 20 bytes, or that does not echo the requested
    // range, is ignored without ending the task.
    if (frame.data.length() != length + REGISTER_HEADER_LENGTH
        || !echoesRange(frame.data, start, length))
        return false;
    const NodeInfo info(frame.data.mid(REGISTER_HEADER_LENGTH));
    if (info.isEnd())
        return true;
    // A station without an end record falls silent after its last one.
    endAsDoneAfter(timings.nodeListSilence);
    nodeInfoList.append(info);
    return false;
}

QString GetNodeInfoTask::buildTable()
{
    // The order comes from NodeInfo's operator<, and rows are then numbered from 1 in that order.
    std::sort(nodeInfoList.begin(), nodeInfoList.end());
    QString table = QStringLiteral(
        "\n   节点ID 位置 登陆 活跃 设置 升级 车位 频率  固件版本 失联分钟 心跳(秒) 工作类型  ");
    int number = 1;
    for (const NodeInfo &info : qAsConst(nodeInfoList))
        table += tableLine(number++, info);
    return table;
}
