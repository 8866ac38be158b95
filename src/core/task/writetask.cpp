/*
 * Builds and checks a register write. init() chooses the function code, start and length by device
 * kind; a node's range comes from its write mode. buildData() forms a register header followed by
 * the bytes buildDataCmd() appends. processFrame() accepts a reply only when it is a bare header
 * echoing the same start and length.
 */
#include "core/task/writetask.h"

#include "core/device/node.h"
#include "core/protocol/functioncode.h"

namespace {
// Register range of a node's parameter block selected by its write mode.
struct NodeWriteRange {
    unsigned short start;
    unsigned short length;
};
// Indexed by Node::writeMode: mode 0 covers registers 8..29, mode 1 covers 30..84, and mode 2
// covers 8..84, the union of the other two.
const NodeWriteRange NODE_WRITE_RANGES[] = {{8, 22}, {30, 55}, {8, 77}};
const int NODE_WRITE_MODES = 3;
} // namespace

WriteTask::WriteTask(Device *device)
    : BaseTask(device)
{
}

void WriteTask::init()
{
    if (isNode()) {
        const int mode = static_cast<Node *>(device)->writeMode;
        // A write mode outside 0..2 is a programming error.
        if (mode < 0 || mode >= NODE_WRITE_MODES)
            Q_ASSERT(false);
        const NodeWriteRange &range = NODE_WRITE_RANGES[mode];
        useCommand({DEVICE_NODE, FunctionCode::WRITE_NODE, range.start, range.length});
    } else {
        useCommand(commandFor({
            {DEVICE_STATION, FunctionCode::WRITE_STATION, 12, 72},
            {DEVICE_DTU, FunctionCode::WRITE_DTU, 12, 20},
        }));
    }
    BaseTask::init();
    initMsg = QStringLiteral("正在向%1写入参数").arg(device->getDesc());
    content = QStringLiteral("写入%1参数成功").arg(device->getDesc());
}

bool WriteTask::processFrame(FrameStruct &frame)
{
    // A reply carrying data past the header, or naming another range, does not count as
    // acknowledged.
    return frame.data.length() == REGISTER_HEADER_LENGTH && echoesRange(frame.data, start, length);
}

QByteArray WriteTask::buildData()
{
    QByteArray data = registerHeader(start, length);
    buildDataCmd(data);
    // The header is five bytes; a station write, for example, is 5 + 72 = 77 bytes.
    Q_ASSERT(data.length() == length + 5);
    return data;
}

void WriteTask::buildDataCmd(QByteArray &data)
{
    data += device->buildConfigCmd();
}

void WriteTask::useCommand(const RegisterCommand &command)
{
    funcode = command.funcode;
    start = command.start;
    length = command.length;
}
