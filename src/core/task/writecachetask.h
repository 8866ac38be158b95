#ifndef PARKLINK_WRITECACHETASK_H
#define PARKLINK_WRITECACHETASK_H

/// \file
/// Writing any register range.

#include <QByteArray>

#include "core/task/writetask.h"

/// Writes bytes supplied by the host into any register range of a station or
/// a node.
class WriteCacheTask : public WriteTask
{
    Q_OBJECT
public:
    /// Constructs a write of `cacheData` to register `start` of a station or a
    /// node. `cacheData` must be exactly `length` bytes long (a programming
    /// error otherwise).
    WriteCacheTask(Device *device, unsigned short start, unsigned short length, QByteArray cacheData);

    /// Sends the write.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    QByteArray cacheData; ///< The register bytes to write.
};

#endif // PARKLINK_WRITECACHETASK_H
