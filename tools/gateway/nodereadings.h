#ifndef PARKLINK_GATEWAY_NODEREADINGS_H
#define PARKLINK_GATEWAY_NODEREADINGS_H

#include <QJsonObject>

#include "core/protocol/protocolparser.h"

// What the gateway reads out of the frames stations send: how a station
// forwarded a node's frame, a node's space state and heartbeat, and a
// station's registration and heartbeat. Bytes beyond the end read as 0;
// frames too short for a reading give none.
class NodeReadings
{
public:
    // How the forwarded frame arrived: "source" and "signal" (null when the
    // station did not measure it).
    static QJsonObject forwardingPath(const FrameStruct &stationFrame);

    // The space state a node reports: "state" (free, occupied, staying,
    // passing), "occupied", "text" as the library shows it, and the figures
    // the frame gives. Empty for frames that carry no space state.
    static QJsonObject parking(const FrameStruct &nodeFrame);
    // A node heartbeat: voltage, position and the three axes. Empty for
    // other frames.
    static QJsonObject heartbeat(const FrameStruct &nodeFrame);

    // A station's registration (type, firmware) or heartbeat (voltage,
    // temperature, humidity, its clock). Empty for other frames.
    static QJsonObject stationRegistration(const FrameStruct &stationFrame);
    static QJsonObject stationHeartbeat(const FrameStruct &stationFrame);
};

#endif // PARKLINK_GATEWAY_NODEREADINGS_H
