#ifndef PARKLINK_SIM_SIMFRAME_H
#define PARKLINK_SIM_SIMFRAME_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/protocol/bytereader.h"
#include "core/protocol/protocolparser.h"

// Every part of the simulator reads received bytes this way.
using ByteReader::byteAt;
using ByteReader::wordAt;

// One frame as a host sent it.
struct HostFrame {
    unsigned char head = 0;
    bool longFormat = false;
    QByteArray idField;      // the three bytes at offset 2
    unsigned char code = 0;
    QByteArray data;
    QByteArray bytes;        // the whole frame, check byte included

    // The addressed ID as upper-case hex: 4 digits for a station-level
    // frame (whose ID field starts with 0x00), 6 otherwise.
    QString id() const;
    bool isForStation() const;
    // The kind of device the header addresses (the node header also wraps
    // a TCP client's frames for a server).
    DeviceType kind() const;
};

// Cuts the byte stream a host sends into frames, whatever kind of device
// each one is for. Devices read every kind from one line, so the frames come
// out in stream order.
class HostFrameReader
{
public:
    QList<HostFrame> feed(const QByteArray &bytes);

private:
    QByteArray buffer;
};

// A frame as a device of the given kind sends it to the host.
QByteArray buildDeviceFrame(DeviceType type, const QString &id, unsigned char code,
                            const QByteArray &data);

#endif // PARKLINK_SIM_SIMFRAME_H
