#ifndef PARKLINK_READTASK_H
#define PARKLINK_READTASK_H

/// \file
/// Reading a device's parameter block.

#include "core/task/basetask.h"

/// Reads a range of a device's registers; by default its parameter block,
/// decoded by Device::parseConfig() into the device and into the content.
///
/// The parameter block is 116 bytes from register 0 for a station (code
/// 0x52) or a node (0xF2), and 30 bytes from register 0 for a DTU (0xD2).
/// A reply counts only with exactly the requested length and an echo of
/// start and length; anything else is ignored while the task resends.
class ReadTask : public BaseTask
{
    Q_OBJECT
public:
    /// Constructs a parameter read of `device`.
    explicit ReadTask(Device *device);

    /// Chooses code and range for the device kind and sends the request.
    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    /// Appends the text of the register bytes read.
    virtual void parseData(QByteArray &data, QString &text);

    /// Takes code and range from a table entry.
    void useCommand(const RegisterCommand &command);

    unsigned short start = 0; ///< First register address read.
    unsigned short length = 0; ///< Number of register bytes read.
};

#endif // PARKLINK_READTASK_H
