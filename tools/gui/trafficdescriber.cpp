/*
 * Turns frames into the TrafficEntry rows of the traffic list, and turns entries back into capture
 * packets. A live frame goes through FrameReader for its code, name and summary, and any node
 * frames it carries are appended after " › ". A saved packet is first parsed by CaptureDecoder;
 * when that works it takes the same path, otherwise it keeps the decoder's own rendering. A hidden
 * entry keeps only its first nine bytes, and detail and packetOf work only from what the entry
 * kept.
 */
#include "trafficdescriber.h"

namespace {

// Header, ID, code and length: enough to tell the frame, nothing of its data.
constexpr int SHOWN_HEADER_BYTES = 9;

} // namespace

TrafficEntry TrafficDescriber::describe(const ReadFrame &read, const FramePassage &passage, bool hideData)
{
    const FrameAnalysis analysis = reader.analyse(read);
    TrafficEntry entry;
    entry.passage = passage;
    entry.sent = read.toDevice;
    entry.device = deviceOf(read.frame);
    entry.deviceText = deviceText(entry.device);
    entry.code = analysis.code;
    entry.length = read.frame.frame.size();
    // A frame that may carry the APN password is hidden whatever hideData says.
    entry.hidden = hideData || FrameReader::mayCarryApnPassword(read.frame);
    if (entry.hidden) {
        entry.summary = tr("%1 %2 (data hidden)").arg(entry.deviceText, analysis.name);
        // For a 40-byte frame, bytes 0 to 8 are kept, while length stays 40 so the detail can
        // still give the frame's full size.
        entry.bytes = read.frame.frame.left(SHOWN_HEADER_BYTES);
        return entry;
    }
    entry.summary = analysis.summary;
    entry.bytes = read.frame.frame;
    // For each carried node frame, the device becomes that node with this station's id as via, and
    // the device text, code and summary each gain a " › " part for it.
    for (const ReadFrame &inner : reader.carried(read)) {
        entry.device = deviceOf(inner.frame, read.frame.id);
        entry.deviceText += QStringLiteral(" › ") + deviceText(entry.device);
        const FrameAnalysis innerAnalysis = reader.analyse(inner);
        entry.code += QStringLiteral(" › ") + innerAnalysis.code;
        entry.summary += QStringLiteral(" › ") + innerAnalysis.summary;
    }
    return entry;
}

TrafficEntry TrafficDescriber::describe(const CapturedFrame &packet)
{
    ReadFrame read;
    if (decoder.readFrame(packet, &read)) {
        // The capture's recorded flow decides the direction; only when it is Unknown does the
        // direction readFrame found stand.
        read.toDevice = packet.flow == CapturedFrame::Sent || (packet.flow == CapturedFrame::Unknown && read.toDevice);
        // A packet holding fewer bytes than its length is described as hidden, so only its header
        // is shown.
        TrafficEntry entry = describe(read, packet.passage, packet.length > packet.bytes.size());
        // The larger of the two is kept, so a cut packet still reports its recorded length.
        entry.length = qMax(packet.length, int(packet.bytes.size()));
        return entry;
    }
    TrafficEntry entry;
    entry.passage = packet.passage;
    entry.sent = packet.flow == CapturedFrame::Sent;
    entry.summary = decoder.render(packet, false);
    entry.bytes = packet.bytes;
    entry.length = qMax(packet.length, int(packet.bytes.size()));
    return entry;
}

QString TrafficDescriber::detail(const TrafficEntry &entry)
{
    if (!entry.hidden)
        return decoder.render(packetOf(entry), true);
    return tr("The data of this frame are hidden: they may hold the APN password.") + QStringLiteral("\n  ")
        + FrameReader::hiddenHexText(entry.bytes, entry.length);
}

CapturedFrame TrafficDescriber::packetOf(const TrafficEntry &entry)
{
    CapturedFrame packet;
    packet.bytes = entry.bytes;
    packet.length = entry.length;
    packet.flow = entry.sent ? CapturedFrame::Sent : CapturedFrame::Received;
    packet.passage = entry.passage;
    if (entry.device.via.isEmpty())
        return packet;
    // Only a frame relayed by a station gets a comment naming the node and the station.
    packet.comment = QStringLiteral("%1 through station %2").arg(entry.device.id, entry.device.via);
    return packet;
}

DeviceRef TrafficDescriber::deviceOf(const FrameStruct &frame, const QString &via)
{
    // Commands to a node are cut by the station's parser, but only a node's
    // frames have the short layout.
    const DeviceType kind = frame.type == DEVICE_STATION && !frame.longFormat ? DEVICE_NODE : frame.type;
    return DeviceRef{kind, frame.id, via};
}

QString TrafficDescriber::deviceText(const DeviceRef &device)
{
    return QStringLiteral("%1 %2").arg(getDeviceName(device.kind), device.id);
}
