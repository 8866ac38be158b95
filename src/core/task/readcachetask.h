#ifndef PARKLINK_READCACHETASK_H
#define PARKLINK_READCACHETASK_H

#include <parklink/core/task/readtask.h>

// Reads any register range of a station or a node and shows it decoded.
class ReadCacheTask : public ReadTask
{
    Q_OBJECT
public:
    ReadCacheTask(Device *device, unsigned short start, unsigned short length);

    void init() override;

protected:
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_READCACHETASK_H
