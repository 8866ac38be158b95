#ifndef PARKLINK_RELAY_H
#define PARKLINK_RELAY_H

/// \file
/// A node frame carried inside a station frame.

#include <QByteArray>
#include <QList>
#include <QString>

#include <parklink/core/protocol/protocolparser.h>

/// How a station carries node frames. Towards the node the host wraps its
/// command into a station frame with code 0x68 (FunctionCode::STATION_RELAY):
/// a sequence byte, then the node frame from its ID field on. The station
/// answers with the same code to acknowledge it and hands the node's frames
/// back with code 0x60 (FunctionCode::STATION_FORWARD): five bytes of its own
/// (sequence, source interface and signal, delay), then the node frame from
/// its ID field on. The node frame's two header bytes are left out both ways:
/// the direction gives them back.
class Relay
{
public:
    /// Bytes in front of the node frame in a relayed command: the sequence byte.
    static const int COMMAND_PREFIX_SIZE = 1;
    /// Bytes in front of the node frame in a forwarded frame: the station's
    /// sequence byte, source interface and signal, and 3-byte delay.
    static const int FORWARD_PREFIX_SIZE = 5;

    /// The station frame, ready to send, that has station `stationId`
    /// deliver `nodeCommand` (a complete frame for a node, as
    /// ProtocolParser::buildFrame() makes it) with the sequence byte `seq`.
    static QByteArray wrapCommand(const QString &stationId, unsigned char seq,
                                  const QByteArray &nodeCommand);
    /// The node command carried in the data of a relayed command (code
    /// 0x68), with the header a host gives a frame to a node; empty when the
    /// data carry nothing behind the sequence byte.
    static QByteArray unwrapCommand(const QByteArray &relayData);

    /// The data of a station frame (code 0x60) that passes on `nodeFrame`
    /// (a complete frame as the node sent it) behind the station's `prefix`
    /// of FORWARD_PREFIX_SIZE bytes.
    static QByteArray forwardData(const QByteArray &prefix, const QByteArray &nodeFrame);
    /// The node frame carried in the data of a forwarded frame (code 0x60),
    /// with the header a node sends; empty when the data carry nothing
    /// behind the station's prefix.
    static QByteArray unwrapForward(const QByteArray &forwardData);
    /// The valid node frames carried in a forwarded station frame, as a node
    /// parser finds them in unwrapForward() of its data.
    static QList<FrameStruct> forwardedFrames(const FrameStruct &forwarded);
};

#endif // PARKLINK_RELAY_H
