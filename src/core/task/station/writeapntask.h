#ifndef PARKLINK_WRITEAPNTASK_H
#define PARKLINK_WRITEAPNTASK_H

/// \file
/// Writing a station's APN settings.

#include "core/task/writetask.h"

/// Writes a station's APN settings and its six sub-station IDs (76 bytes
/// to register 180, see Station::buildApnCmd()); read them first.
class WriteApnTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs the write for a station.
    explicit WriteApnTask(Device *device);

    /// Sends the write.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_WRITEAPNTASK_H
