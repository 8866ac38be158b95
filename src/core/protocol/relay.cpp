#include "core/protocol/relay.h"

#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"

namespace {

// The node frame from its ID field on: what a station frame carries of it.
QByteArray withoutHeader(const QByteArray &nodeFrame)
{
    return nodeFrame.mid(FrameFormat::ID_OFFSET);
}

// The carried node frame behind `prefixSize` bytes of `data`, given back its
// two header bytes for `direction`.
QByteArray carriedFrame(const QByteArray &data, int prefixSize, FrameDirection direction)
{
    if (data.size() <= prefixSize)
        return QByteArray();
    return QByteArray(FrameFormat::ID_OFFSET, char(FrameFormat::headerByte(DEVICE_NODE, direction)))
        + data.mid(prefixSize);
}

} // namespace

QByteArray Relay::wrapCommand(const QString &stationId, unsigned char seq, const QByteArray &nodeCommand)
{
    FrameStruct relay;
    relay.type = DEVICE_STATION;
    relay.id = stationId;
    relay.code = FunctionCode::STATION_RELAY;
    relay.data = QByteArray(COMMAND_PREFIX_SIZE, char(seq)) + withoutHeader(nodeCommand);
    return ProtocolParser::buildFrame(relay);
}

QByteArray Relay::unwrapCommand(const QByteArray &relayData)
{
    return carriedFrame(relayData, COMMAND_PREFIX_SIZE, DIRECTION_TO_DEVICE);
}

QByteArray Relay::forwardData(const QByteArray &prefix, const QByteArray &nodeFrame)
{
    return prefix + withoutHeader(nodeFrame);
}

QByteArray Relay::unwrapForward(const QByteArray &forwardData)
{
    return carriedFrame(forwardData, FORWARD_PREFIX_SIZE, DIRECTION_FROM_DEVICE);
}

QList<FrameStruct> Relay::forwardedFrames(const FrameStruct &forwarded)
{
    return ProtocolParser(DEVICE_NODE).Parse(unwrapForward(forwarded.data));
}
