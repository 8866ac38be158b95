#ifndef PARKLINK_SIM_SIMFRAMETEXT_H
#define PARKLINK_SIM_SIMFRAMETEXT_H

#include <QByteArray>
#include <QString>

#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"

// The library's one-line summary of a frame (with the bytes and the decoded
// detail at higher verbosity), for frames in either direction.
class SimFrameText
{
public:
    QString describe(const QByteArray &frame, bool fromHost, int verbosity);

private:
    // Scratch devices: decoding a frame may teach them a voltage or a version.
    Station station;
    Node node;
    Dtu dtu;
};

#endif // PARKLINK_SIM_SIMFRAMETEXT_H
