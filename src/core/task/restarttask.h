#ifndef PARKLINK_RESTARTTASK_H
#define PARKLINK_RESTARTTASK_H

#include <parklink/core/task/writetask.h>

// Makes a device restart.
class RestartTask : public WriteTask
{
    Q_OBJECT
public:
    explicit RestartTask(Device *device);

    void init() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_RESTARTTASK_H
