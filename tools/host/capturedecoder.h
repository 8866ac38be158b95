#ifndef PARKLINK_HOST_CAPTUREDECODER_H
#define PARKLINK_HOST_CAPTUREDECODER_H

#include <QJsonObject>
#include <QString>

#include "capturedframe.h"

// The texts of a capture's packets, as the monitor shows frames: a frame
// as FrameReader reads it, a frame kept without its data (it may hold the
// APN password) by its header, and a damaged frame or bytes of no frame
// flagged as such, never decoded.
class CaptureDecoder
{
public:
    // The monitor's line for the packet, without its time: "-> " or "<- "
    // and the summary (with `detail` the full text and the hex), or "!! "
    // and what is wrong with the bytes.
    QString render(const CapturedFrame &packet, bool detail);
    // FrameReader::toJson() of the frame; for bytes that are no frame
    // "time", "connection", "hex" and "damaged" (what is wrong).
    QJsonObject toJson(const CapturedFrame &packet);
    // What is wrong with the bytes of a packet; empty for a frame, and for
    // a frame kept without its data.
    QString damage(const CapturedFrame &packet) const;
    // The frame in the packet, its header only when its data were left out.
    bool readFrame(const CapturedFrame &packet, ReadFrame *read) const;

private:
    FrameReader reader;
};

#endif // PARKLINK_HOST_CAPTUREDECODER_H
