#ifndef PARKLINK_WAKEUP433TASK_H
#define PARKLINK_WAKEUP433TASK_H

#include <parklink/core/task/writetask.h>

// Sets how long a node's 433 MHz radio stays awake.
class Wakeup433Task : public WriteTask
{
    Q_OBJECT
public:
    Wakeup433Task(Device *device, int seconds);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    int seconds; // only the low 16 bits reach the node
};

#endif // PARKLINK_WAKEUP433TASK_H
