#ifndef PARKLINK_WRITECACHETASK_H
#define PARKLINK_WRITECACHETASK_H

#include <QByteArray>

#include <parklink/core/task/writetask.h>

// Writes bytes supplied by the host into any register range of a station or
// a node.
class WriteCacheTask : public WriteTask
{
    Q_OBJECT
public:
    // `cacheData` must be exactly `length` bytes long.
    WriteCacheTask(Device *device, unsigned short start, unsigned short length, QByteArray cacheData);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    QByteArray cacheData;
};

#endif // PARKLINK_WRITECACHETASK_H
