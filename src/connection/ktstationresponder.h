#ifndef PARKLINK_KTSTATIONRESPONDER_H
#define PARKLINK_KTSTATIONRESPONDER_H

/// \file
/// The automatic answers to station reports.

#include <QByteArray>

#include <parklink/core/protocol/protocolparser.h>

/// Answers at once, without a task, the reports a station sends and waits
/// for an answer to: registration, heartbeat, time request and forwarded
/// data. KTConnectionManager sets it on a wired serial port and on the TCP
/// server (KTAbstractConnection::setResponder); a host that runs a
/// KTTcpServer by itself sets it there too.
class KTStationResponder
{
public:
    /// The answer to a frame received: what answerFor() gives for a
    /// station's own frame (long layout); nothing for the node frames a
    /// station passes on, nor for any other device's frame.
    QByteArray operator()(const FrameStruct &frame) const;

    /// The answer frame a station report of this code wants, under the
    /// frame's device type and ID, or an empty array when the code wants
    /// none: the report's sequence byte (its first data byte) sent back
    /// under the same code, and for a time request the local date and time
    /// behind it (year - 2000, month, day, hour, minute, second, hundredths).
    static QByteArray answerFor(FrameStruct frame);
};

#endif // PARKLINK_KTSTATIONRESPONDER_H
