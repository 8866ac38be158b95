#ifndef PARKLINK_CORRECTPARKSTATETASK_H
#define PARKLINK_CORRECTPARKSTATETASK_H

#include <parklink/core/task/writetask.h>

// Tells a node that its parking space is empty so that it corrects its
// parking state.
class CorrectParkStateTask : public WriteTask
{
    Q_OBJECT
public:
    explicit CorrectParkStateTask(Device *device);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_CORRECTPARKSTATETASK_H
