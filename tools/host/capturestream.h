#ifndef PARKLINK_HOST_CAPTURESTREAM_H
#define PARKLINK_HOST_CAPTURESTREAM_H

#include <QByteArray>
#include <QList>

#include "framereader.h"

// Cuts the bytes of one peer into the packets of a capture: each frame, and
// each run of bytes between frames (a damaged frame, line noise), so that
// a capture shows what the line carried and not only what the library
// understood. Bytes that may still begin a frame are held until the bytes
// behind them settle it.
class CaptureStream
{
public:
    // `reader` finds the frames and outlives the stream.
    explicit CaptureStream(const FrameReader &reader);

    // The packets that `bytes` complete, in stream order.
    QList<QByteArray> cut(const QByteArray &bytes);
    // What is held, as one packet (empty when nothing is): no byte still to
    // come belongs to it.
    QByteArray flush();

private:
    const FrameReader *reader;
    QByteArray held;
};

#endif // PARKLINK_HOST_CAPTURESTREAM_H
