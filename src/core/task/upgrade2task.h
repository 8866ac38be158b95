#ifndef PARKLINK_UPGRADE2TASK_H
#define PARKLINK_UPGRADE2TASK_H

#include <QString>

#include "core/task/upgradetask.h"

// Delivers a firmware image to a station or a node, or node firmware to a
// station that keeps it for its nodes. The device drives the transfer: it
// asks for packets by index and each request is answered with the packet
// asked for.
class Upgrade2Task : public UpgradeTask
{
    Q_OBJECT
public:
    // `firmwareVersion`: the image's version code, 6 hex digits.
    Upgrade2Task(Device *device, QList<QByteArray> frames, bool isBoot, QString firmwareVersion);

    // The image is node firmware for the station to store; set before the
    // task starts.
    void setNodeFirmware2station(bool value);

    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    // Ends the transfer as failed: the device asked for packet `index`,
    // beyond the image.
    void refuseRequest(int index);

    QString firmwareVersion;
    bool nodeFirmware2station = false;
};

#endif // PARKLINK_UPGRADE2TASK_H
