#ifndef PARKLINK_UPGRADE2TASK_H
#define PARKLINK_UPGRADE2TASK_H

/// \file
/// Firmware delivery to a station or a node.

#include <QString>

#include <parklink/core/task/upgradetask.h>

/// Delivers a firmware image to a station or a node, or node firmware to a
/// station that keeps it for its nodes. The device drives the transfer: it
/// asks for packets by index and each request is answered with the packet
/// asked for.
///
/// The task sends nothing until the first request; without one it times
/// out after 60 s. Each next request must come within 20000 ms. After the
/// last packet a completion response, or 3000 ms of silence, ends the task
/// as done. A request for a packet beyond the image ends it at once in
/// STATE_FAILED: the device expects a larger image.
class Upgrade2Task : public UpgradeTask
{
    Q_OBJECT
public:
    /// Constructs the delivery of `frames` (from parseFirmware()) to a station
    /// or a node. `firmwareVersion`: the image's version code, 6 hex digits
    /// (see Device::parseFirmwareVersion()).
    Upgrade2Task(Device *device, QList<QByteArray> frames, bool isBoot, QString firmwareVersion);

    /// The image is node firmware for the station to store; set before the
    /// task starts.
    void setNodeFirmware2station(bool value);

    /// Starts waiting for the device's first request.
    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    /// Ends the transfer as failed: the device asked for packet `index`,
    /// beyond the image.
    void refuseRequest(int index);

    QString firmwareVersion; ///< Version code of the image, 6 hex digits.
    bool nodeFirmware2station = false; ///< Node firmware to be stored in a station.
};

#endif // PARKLINK_UPGRADE2TASK_H
