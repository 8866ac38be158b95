/*
 * Turns a raw frame into log text with the library's device analysers. It works out the device
 * kind from the header and direction, fills a FrameStruct with ID, code and data, and passes it to
 * the matching scratch analyser. Verbosity 2 appends the frame bytes, and 3 also appends the
 * decoded detail.
 */
#include "simframetext.h"

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"
#include "simframe.h"

namespace {

// The kind of device a frame belongs to, from its header and direction.
DeviceType frameType(unsigned char head, bool longFormat, bool fromHost)
{
    const DeviceType kind = FrameFormat::deviceOfHeader(head, fromHost ? DIRECTION_TO_DEVICE : DIRECTION_FROM_DEVICE);
    // A TCP client wraps station frames for a server under the node header.
    if (kind == DEVICE_NODE && fromHost && longFormat)
        return DEVICE_STATION;
    // A header that maps to no kind is described as a DTU frame.
    return kind == 0 ? DEVICE_DTU : kind;
}

} // namespace

QString SimFrameText::describe(const QByteArray &frame, bool fromHost, int verbosity)
{
    FrameStruct record;
    record.longFormat = !FrameFormat::isShortLayout(byteAt(frame, FrameFormat::CODE_OFFSET));
    record.type = frameType(byteAt(frame, 0), record.longFormat, fromHost);
    // The 4-digit station ID applies only to long station frames with a zero first ID byte. All
    // others read the node-sized ID.
    const bool stationId = record.type == DEVICE_STATION && record.longFormat && byteAt(frame, FrameFormat::ID_OFFSET) == 0;
    const DeviceType idKind = stationId ? DEVICE_STATION : DEVICE_NODE;
    record.id = Helper::byteArray2String(frame.mid(FrameFormat::idOffset(idKind), FrameFormat::idBytes(idKind)));
    record.code = byteAt(frame, FrameFormat::CODE_OFFSET);
    record.frame = frame;
    record.data = frame.mid(FrameFormat::headerSize(record.code));

    FrameAnalysis analysis;
    switch (record.type) {
    case DEVICE_STATION:
        analysis = station.analysisFrame(record);
        break;
    case DEVICE_NODE:
        analysis = node.analysisFrame(record);
        break;
    case DEVICE_DTU:
        analysis = dtu.analysisFrame(record);
        // The DTU summary is rebuilt from the device name, ID, code and name that the analyser
        // returned.
        analysis.summary = QStringLiteral("%1%2[%3]<%4>")
                               .arg(getDeviceName(DEVICE_DTU), record.id, analysis.code, analysis.name);
        break;
    }
    QString text = analysis.summary;
    if (verbosity >= 2)
        text += QStringLiteral("  ") + Helper::byteArray2Text(frame);
    if (verbosity >= 3)
        text += QLatin1Char('\n') + analysis.detail;
    return text;
}
