#ifndef PARKLINK_WRITETASK_H
#define PARKLINK_WRITETASK_H

/// \file
/// Writing a device's parameter block.

#include "core/task/basetask.h"

/// Writes a range of a device's registers; by default its parameter block,
/// built by Device::buildConfigCmd() from the device's members.
///
/// A station's 72 bytes go to register 12 (code 0x53), a DTU's 20 bytes to
/// register 12 (0xD3), and the part of a node chosen by Node::writeMode to
/// register 8 (22 bytes), 30 (55) or 8 (77) with code 0xF3. Read a station
/// or a node before writing it: the bytes the library does not model come
/// from the last read. The reply counts when it echoes start and length.
class WriteTask : public BaseTask
{
    Q_OBJECT
public:
    /// Constructs a parameter write of `device`.
    explicit WriteTask(Device *device);

    /// Chooses code and range for the device kind and sends the request.
    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    /// Appends exactly `length` register bytes.
    virtual void buildDataCmd(QByteArray &data);

    /// Takes code and range from a table entry.
    void useCommand(const RegisterCommand &command);

    unsigned short start = 0; ///< First register address written.
    unsigned short length = 0; ///< Number of register bytes written.
};

#endif // PARKLINK_WRITETASK_H
