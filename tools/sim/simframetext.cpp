#include "simframetext.h"

#include "core/common/helper.h"
#include "simframe.h"

namespace {

// The kind of device a frame belongs to, from its header and direction.
DeviceType frameType(unsigned char head, bool longFormat, bool fromHost)
{
    switch (head) {
    case 0xAA:
        return fromHost && !longFormat ? DEVICE_NODE : DEVICE_STATION;
    case 0xAB:
        return fromHost ? DEVICE_STATION : DEVICE_NODE;
    default:
        return DEVICE_DTU;
    }
}

} // namespace

QString SimFrameText::describe(const QByteArray &frame, bool fromHost, int verbosity)
{
    FrameStruct record;
    record.longFormat = !isShortLayoutCode(byteAt(frame, 5));
    record.type = frameType(byteAt(frame, 0), record.longFormat, fromHost);
    const bool stationId = record.type == DEVICE_STATION && record.longFormat && byteAt(frame, 2) == 0;
    record.id = Helper::byteArray2String(frame.mid(stationId ? 3 : 2, stationId ? 2 : 3));
    record.code = byteAt(frame, 5);
    record.frame = frame;
    record.data = frame.mid(record.longFormat ? 9 : 8);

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
