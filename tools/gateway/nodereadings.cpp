/*
 * Turns decoded station and node frames into the JSON objects the gateway's state topics carry.
 * Each method checks the frame's function code, and the node methods also its device type, so any
 * other frame yields an empty object. Values come from FrameValues::of, and parking adds state,
 * occupied and text from one of four fixed SpaceState entries. forwardingPath renames the
 * station's delay so that arrived can merge the path into a node reading and date the event back
 * by the summed delays.
 */
#include "nodereadings.h"

#include "framevalues.h"
#include "timestamp.h"
#include "core/protocol/functioncode.h"

namespace {

// The space states, with the words the library's frame texts use.
struct SpaceState {
    const char *state;
    bool occupied;
    const char *text;
};

// Only these four instances exist: parking picks one by function code and frame values, and
// withState copies their three fields into the reading.
const SpaceState FREE{"free", false, "无车"};
const SpaceState OCCUPIED{"occupied", true, "有车"};
const SpaceState STAYING{"staying", true, "有车停留"};
const SpaceState PASSING{"passing", false, "过车"};

QJsonObject valuesOf(const FrameStruct &frame, unsigned char code)
{
    // A frame of any other code gives an empty object, which callers take to mean the frame
    // carries nothing of this kind.
    return frame.code == code ? FrameValues::of(frame) : QJsonObject();
}

QJsonObject withState(QJsonObject values, const SpaceState &space)
{
    // insert overwrites a same-named key the frame values already had, so the occupied flag
    // published is the one from the chosen SpaceState.
    values.insert(QStringLiteral("state"), QLatin1String(space.state));
    values.insert(QStringLiteral("occupied"), space.occupied);
    values.insert(QStringLiteral("text"), QString::fromUtf8(space.text));
    return values;
}

} // namespace

QJsonObject NodeReadings::forwardingPath(const FrameStruct &stationFrame)
{
    QJsonObject path = valuesOf(stationFrame, FunctionCode::STATION_FORWARD);
    // Named apart from the node's own delay, which a reading carries too.
    if (path.contains(QStringLiteral("delay")))
        path.insert(QStringLiteral("forwardDelay"), path.take(QStringLiteral("delay")));
    return path;
}

QJsonObject NodeReadings::arrived(QJsonObject reading, const QJsonObject &path, const QDateTime &received)
{
    // A node reports a change late by its own delay (or, for resent
    // traffic, its resend delay); the station adds the time it held the
    // frame.
    const double delaySeconds = reading.value(QStringLiteral("delay")).toDouble()
        + reading.value(QStringLiteral("resendDelay")).toDouble() + path.value(QStringLiteral("forwardDelay")).toDouble();
    // Path keys are copied over the reading, so a path key with the same name replaces the node's
    // value; the node's delay survives because forwardingPath renamed the station's.
    for (auto it = path.begin(); it != path.end(); ++it)
        reading.insert(it.key(), it.value());
    reading.insert(QStringLiteral("time"), Timestamp::text(received));
    // Missing delays read as 0, and then eventTime equals time; e.g. a delay of 2.5 and a
    // forwardDelay of 0.4 give 2.9 s, so 2900 ms earlier.
    reading.insert(QStringLiteral("eventTime"), Timestamp::text(received.addMSecs(-qRound64(delaySeconds * 1000))));
    return reading;
}

QJsonObject NodeReadings::parking(const FrameStruct &nodeFrame)
{
    if (nodeFrame.type != DEVICE_NODE)
        return {};
    const QJsonObject values = FrameValues::of(nodeFrame);
    const QString vehicle = values.value(QStringLiteral("vehicle")).toString();
    const bool occupied = values.value(QStringLiteral("occupied")).toBool();
    switch (nodeFrame.code) {
    case FunctionCode::NODE_STATIC_PARKING:
        return values.isEmpty() ? QJsonObject() : withState(values, occupied ? OCCUPIED : FREE);
    case FunctionCode::NODE_PASSING_DETAILS:
    case FunctionCode::NODE_PASSING_DETAILS_DELAYED:
        if (values.isEmpty())
            return {};
        // Any other vehicle value, an absent one included, maps to FREE.
        return withState(values, vehicle == QLatin1String("staying") ? STAYING
                                 : vehicle == QLatin1String("passing") ? PASSING
                                                                       : FREE);
    case FunctionCode::NODE_HEARTBEAT:
        // Only the NB-IoT heartbeat says whether a car is there.
        return values.contains(QStringLiteral("occupied")) ? withState(values, occupied ? OCCUPIED : FREE)
                                                           : QJsonObject();
    default:
        return {};
    }
}

QJsonObject NodeReadings::heartbeat(const FrameStruct &nodeFrame)
{
    // The device type is checked as well as the code, so only a node's frame with the heartbeat
    // code counts.
    return nodeFrame.type == DEVICE_NODE ? valuesOf(nodeFrame, FunctionCode::NODE_HEARTBEAT) : QJsonObject();
}

QJsonObject NodeReadings::selfReport(const FrameStruct &nodeFrame)
{
    return nodeFrame.type == DEVICE_NODE ? valuesOf(nodeFrame, FunctionCode::NODE_LOGIN) : QJsonObject();
}

QJsonObject NodeReadings::stationRegistration(const FrameStruct &stationFrame)
{
    return valuesOf(stationFrame, FunctionCode::STATION_REGISTRATION);
}

QJsonObject NodeReadings::stationHeartbeat(const FrameStruct &stationFrame)
{
    return valuesOf(stationFrame, FunctionCode::STATION_HEARTBEAT);
}
