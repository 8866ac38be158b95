#ifndef PARKLINK_READSTATETASK_H
#define PARKLINK_READSTATETASK_H

#include <parklink/core/task/readtask.h>

// Reads a device's running-state registers.
class ReadStateTask : public ReadTask
{
    Q_OBJECT
public:
    explicit ReadStateTask(Device *device);

    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_READSTATETASK_H
