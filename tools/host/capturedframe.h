#ifndef PARKLINK_HOST_CAPTUREDFRAME_H
#define PARKLINK_HOST_CAPTUREDFRAME_H

#include <QByteArray>
#include <QString>

#include "framereader.h"

// One packet of a capture: the bytes of one frame as they passed a
// connection, or of a damaged frame or of bytes that belong to no frame,
// so that line trouble stays visible in the file.
struct CapturedFrame {
    // Which way the bytes went through the host's connection.
    enum Flow { Unknown, Received, Sent };

    QByteArray bytes;
    // The frame's length on the wire; more than bytes.size() when its data
    // were left out of the capture (they may hold the APN password).
    int length = 0;
    Flow flow = Unknown;
    FramePassage passage;
    // Free text kept with the packet: the station a relayed frame passed.
    QString comment;
};

#endif // PARKLINK_HOST_CAPTUREDFRAME_H
