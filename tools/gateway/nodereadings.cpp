#include "nodereadings.h"

#include "framevalues.h"

namespace {

enum : unsigned char {
    CODE_STATION_REGISTRATION = 0x10,
    CODE_STATION_HEARTBEAT = 0x12,
    CODE_FORWARDED = 0x60,
    CODE_PARKING = 0x81,
    CODE_TRAFFIC = 0x95,
    CODE_TRAFFIC_WITH_DELAY = 0x96,
    CODE_NODE_HEARTBEAT = 0xA2
};

// The space states, with the words the library's frame texts use.
struct SpaceState {
    const char *state;
    bool occupied;
    const char *text;
};

const SpaceState FREE{"free", false, "无车"};
const SpaceState OCCUPIED{"occupied", true, "有车"};
const SpaceState STAYING{"staying", true, "有车停留"};
const SpaceState PASSING{"passing", false, "过车"};

QJsonObject valuesOf(const FrameStruct &frame, unsigned char code)
{
    return frame.code == code ? FrameValues::of(frame) : QJsonObject();
}

QJsonObject withState(QJsonObject values, const SpaceState &space)
{
    values.insert(QStringLiteral("state"), QLatin1String(space.state));
    values.insert(QStringLiteral("occupied"), space.occupied);
    values.insert(QStringLiteral("text"), QString::fromUtf8(space.text));
    return values;
}

} // namespace

QJsonObject NodeReadings::forwardingPath(const FrameStruct &stationFrame)
{
    return valuesOf(stationFrame, CODE_FORWARDED);
}

QJsonObject NodeReadings::parking(const FrameStruct &nodeFrame)
{
    if (nodeFrame.type != DEVICE_NODE)
        return {};
    const QJsonObject values = FrameValues::of(nodeFrame);
    const QString vehicle = values.value(QStringLiteral("vehicle")).toString();
    const bool occupied = values.value(QStringLiteral("occupied")).toBool();
    switch (nodeFrame.code) {
    case CODE_PARKING:
        return values.isEmpty() ? QJsonObject() : withState(values, occupied ? OCCUPIED : FREE);
    case CODE_TRAFFIC:
    case CODE_TRAFFIC_WITH_DELAY:
        if (values.isEmpty())
            return {};
        return withState(values, vehicle == QLatin1String("staying") ? STAYING
                                 : vehicle == QLatin1String("passing") ? PASSING
                                                                       : FREE);
    case CODE_NODE_HEARTBEAT:
        // Only the NB-IoT heartbeat says whether a car is there.
        return values.contains(QStringLiteral("occupied")) ? withState(values, occupied ? OCCUPIED : FREE)
                                                           : QJsonObject();
    default:
        return {};
    }
}

QJsonObject NodeReadings::heartbeat(const FrameStruct &nodeFrame)
{
    return nodeFrame.type == DEVICE_NODE ? valuesOf(nodeFrame, CODE_NODE_HEARTBEAT) : QJsonObject();
}

QJsonObject NodeReadings::stationRegistration(const FrameStruct &stationFrame)
{
    return valuesOf(stationFrame, CODE_STATION_REGISTRATION);
}

QJsonObject NodeReadings::stationHeartbeat(const FrameStruct &stationFrame)
{
    return valuesOf(stationFrame, CODE_STATION_HEARTBEAT);
}
