#ifndef PARKLINK_READCACHETASK_H
#define PARKLINK_READCACHETASK_H

/// \file
/// Reading any register range.

#include <parklink/core/task/readtask.h>

/// Reads any register range of a station or a node and shows it decoded:
/// the hex dump of the bytes comes as a progress message, the text of the
/// register fields the range covers is appended to the content. In a
/// station's dump the bytes that may hold the APN password show as "**".
class ReadCacheTask : public ReadTask
{
    Q_OBJECT
public:
    /// Constructs a read of `length` bytes from register `start` of a station or a node.
    ReadCacheTask(Device *device, unsigned short start, unsigned short length);

    /// Sends the read.
    void init() override;

protected:
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_READCACHETASK_H
