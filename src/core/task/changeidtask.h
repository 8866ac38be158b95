#ifndef PARKLINK_CHANGEIDTASK_H
#define PARKLINK_CHANGEIDTASK_H

#include <QString>

#include <parklink/core/task/writetask.h>

// Gives a device a new ID. The command goes to the current ID; the reply
// comes from the new one. The device object keeps its old ID.
class ChangeIDTask : public WriteTask
{
    Q_OBJECT
public:
    ChangeIDTask(Device *device, QString newId);

    void init() override;
    void process(FrameStruct &frame) override;

protected:
    void buildDataCmd(QByteArray &data) override;

    QString newId;
};

#endif // PARKLINK_CHANGEIDTASK_H
