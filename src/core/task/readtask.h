#ifndef PARKLINK_READTASK_H
#define PARKLINK_READTASK_H

#include <parklink/core/task/basetask.h>

// Reads a range of a device's registers; by default its parameter block.
class ReadTask : public BaseTask
{
    Q_OBJECT
public:
    explicit ReadTask(Device *device);

    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    // Appends the text of the register bytes read.
    virtual void parseData(QByteArray &data, QString &text);

    void useCommand(const RegisterCommand &command);

    unsigned short start = 0;
    unsigned short length = 0;
};

#endif // PARKLINK_READTASK_H
