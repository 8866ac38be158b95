#ifndef PARKLINK_GUI_TRAFFICDESCRIBER_H
#define PARKLINK_GUI_TRAFFICDESCRIBER_H

#include <QCoreApplication>
#include <QList>
#include <QString>

#include "capturedecoder.h"
#include "capturedframe.h"
#include "deviceref.h"
#include "framereader.h"
#include "trafficmodel.h"

// Puts frames into the words of the traffic list, from the link as they
// pass or from a saved capture, and back into a capture's packets.
class TrafficDescriber
{
    Q_DECLARE_TR_FUNCTIONS(TrafficDescriber)
public:
    // A frame that passed the link; with `hideData` it keeps its header
    // only. A frame that may hold the APN password always does.
    TrafficEntry describe(const ReadFrame &read, const FramePassage &passage, bool hideData);
    // A packet of a saved capture, a damaged one among them.
    TrafficEntry describe(const CapturedFrame &packet);
    // The node frames a station frame carries.
    QList<ReadFrame> carried(const ReadFrame &read) const { return reader.carried(read); }
    // The full text of a frame in the list, with its hex.
    QString detail(const TrafficEntry &entry);

    static CapturedFrame packetOf(const TrafficEntry &entry);
    // The device a frame is for or from, `via` the station that relays it.
    static DeviceRef deviceOf(const FrameStruct &frame, const QString &via = QString());
    // "基站 1234", "节点 0A1B2C"
    static QString deviceText(const DeviceRef &device);

private:
    FrameReader reader;
    CaptureDecoder decoder;
};

#endif // PARKLINK_GUI_TRAFFICDESCRIBER_H
