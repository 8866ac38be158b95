#ifndef PARKLINK_SIM_SIMFRAME_H
#define PARKLINK_SIM_SIMFRAME_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/protocol/protocolparser.h"

// Header bytes of frames a host sends towards a device.
enum : unsigned char {
    HEAD_TO_NODE = 0xAA,     // also the server-mode wrapping of a TCP client
    HEAD_TO_STATION = 0xAB,
    HEAD_TO_DTU = 0xAD
};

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

bool isShortLayoutCode(unsigned char code);

// A frame as a device of the given kind sends it to the host.
QByteArray buildDeviceFrame(DeviceType type, const QString &id, unsigned char code,
                            const QByteArray &data);

// The same frame with its two header bytes replaced. The check byte stays
// valid: the two equal header bytes cancel out in the XOR.
QByteArray withHead(QByteArray frame, unsigned char head);

// Bounds-safe byte access: a byte beyond the end reads as 0.
unsigned char byteAt(const QByteArray &data, int index);
int wordAt(const QByteArray &data, int index);

#endif // PARKLINK_SIM_SIMFRAME_H
