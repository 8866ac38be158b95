#ifndef PARKLINK_GATEWAY_NODEREADINGS_H
#define PARKLINK_GATEWAY_NODEREADINGS_H

#include <QDateTime>
#include <QJsonObject>

#include "core/protocol/protocolparser.h"

// What the gateway's state topics take from the frames stations send, built
// on the typed values the host layer reads out of them: how a station
// forwarded a node's frame, a node's space state and heartbeat, and a
// station's registration and heartbeat. Empty for frames that carry none.
class NodeReadings
{
public:
    // How a station forwarded a node's frame: "source", "signalStrength"
    // (null when the station did not measure it) and "forwardDelay", the
    // seconds the station held the frame before it sent it on.
    static QJsonObject forwardingPath(const FrameStruct &stationFrame);
    // A node's reading with the path it came by, "time" when it reached
    // the gateway and "eventTime" when it happened at the node: earlier by
    // the station's forwarding delay and the node's own delay.
    static QJsonObject arrived(QJsonObject reading, const QJsonObject &path, const QDateTime &received);

    // The space state a node reports: "state" (free, occupied, staying,
    // passing), "occupied", "text" as the library words it, and the values
    // of the frame.
    static QJsonObject parking(const FrameStruct &nodeFrame);
    // A node heartbeat: voltage, position, the magnetic axes.
    static QJsonObject heartbeat(const FrameStruct &nodeFrame);
    // A node's self-report: its settings and firmware ("appVersion", and in
    // the long form "bootVersion").
    static QJsonObject selfReport(const FrameStruct &nodeFrame);

    // A station's registration (work mode, firmware) or heartbeat (voltage,
    // temperature, humidity, its clock as "time").
    static QJsonObject stationRegistration(const FrameStruct &stationFrame);
    static QJsonObject stationHeartbeat(const FrameStruct &stationFrame);
};

#endif // PARKLINK_GATEWAY_NODEREADINGS_H
