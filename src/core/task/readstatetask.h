#ifndef PARKLINK_READSTATETASK_H
#define PARKLINK_READSTATETASK_H

/// \file
/// Reading a device's running state.

#include "core/task/readtask.h"

/// Reads a device's running-state registers and appends their text
/// (Device::parseStatus()) to the content: 60 bytes from register 1024 of a
/// station, 42 bytes from register 1024 of a node, or the four interface
/// status bytes of a DTU (code 0xDA).
class ReadStateTask : public ReadTask
{
    Q_OBJECT
public:
    /// Constructs a running-state read of `device`.
    explicit ReadStateTask(Device *device);

    /// Chooses code and range for the device kind and sends the request.
    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_READSTATETASK_H
