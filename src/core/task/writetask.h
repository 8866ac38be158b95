#ifndef PARKLINK_WRITETASK_H
#define PARKLINK_WRITETASK_H

#include <parklink/core/task/basetask.h>

// Writes a range of a device's registers; by default its parameter block.
class WriteTask : public BaseTask
{
    Q_OBJECT
public:
    explicit WriteTask(Device *device);

    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    // Appends exactly `length` register bytes.
    virtual void buildDataCmd(QByteArray &data);

    void useCommand(const RegisterCommand &command);

    unsigned short start = 0;
    unsigned short length = 0;
};

#endif // PARKLINK_WRITETASK_H
