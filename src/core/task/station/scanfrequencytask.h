#ifndef PARKLINK_SCANFREQUENCYTASK_H
#define PARKLINK_SCANFREQUENCYTASK_H

/// \file
/// Ordering a station's frequency scan.

#include "core/task/writetask.h"

/// Orders a station to scan its radio channels (writes 1 to register
/// 513); the result shows in its running status about two minutes later.
class ScanFrequencyTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the order for a station.
    explicit ScanFrequencyTask(Device *device);

    /// Sends the order.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_SCANFREQUENCYTASK_H
