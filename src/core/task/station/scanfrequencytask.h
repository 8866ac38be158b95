#ifndef PARKLINK_SCANFREQUENCYTASK_H
#define PARKLINK_SCANFREQUENCYTASK_H

#include <parklink/core/task/writetask.h>

// Orders a station to scan its radio channels; the result shows in its
// running status about two minutes later.
class ScanFrequencyTask : public WriteTask
{
    Q_OBJECT
public:
    explicit ScanFrequencyTask(Device *device);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_SCANFREQUENCYTASK_H
