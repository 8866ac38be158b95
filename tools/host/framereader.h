#ifndef PARKLINK_HOST_FRAMEREADER_H
#define PARKLINK_HOST_FRAMEREADER_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "core/device/device.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"

// A frame and the way it travels, as its header bytes tell: AA AA from a
// station (long layout) or towards a node (short layout), AB AB from a node
// (short) or towards a station (long), AC AC from a DTU, AD AD towards one.
struct ReadFrame {
    FrameStruct frame;
    bool toDevice = false;
    int offset = 0;     // position in the bytes it was found in
};

// Turns frames into the library's texts. It keeps its own device objects, so
// what a frame says (a node's voltage, a station's version) never changes
// the devices that tasks work on.
class FrameReader
{
public:
    // Every frame in the bytes, in stream order and in both directions;
    // `strayBytes` counts the bytes that belong to no frame.
    QList<ReadFrame> find(const QByteArray &bytes, int *strayBytes) const;
    // The bytes are one frame but for its check byte: they XOR to this
    // value instead of 0. 0 when they are a frame, or no frame at all.
    unsigned char checkByteError(const QByteArray &bytes) const;
    // A frame as a transport reported it.
    ReadFrame classify(const FrameStruct &frame) const;

    // The node frame a station frame carries: a command the station is to
    // pass on (0x68), or a node's frame the station passes back (0x60).
    QList<ReadFrame> carried(const ReadFrame &read) const;

    FrameAnalysis analyse(const ReadFrame &read);
    // "-> " or "<- " and the one-line summary, with `detail` the library's
    // full text and the hex too; a carried frame follows, indented.
    QString render(const ReadFrame &read, bool detail);
    QJsonObject toJson(const ReadFrame &read);

private:
    Station station;
    Node node;
    Dtu dtu;
};

#endif // PARKLINK_HOST_FRAMEREADER_H
