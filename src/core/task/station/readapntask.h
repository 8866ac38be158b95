#ifndef PARKLINK_READAPNTASK_H
#define PARKLINK_READAPNTASK_H

/// \file
/// Reading a station's APN settings.

#include "core/task/readtask.h"

/// Reads a station's APN settings and its six sub-station IDs into the
/// station (76 bytes from register 180, see Station::parseApn()).
class ReadApnTask : public ReadTask
{
    Q_OBJECT
public:
    /// Constructs the read for a station.
    explicit ReadApnTask(Device *device);

    /// Sends the read.
    void init() override;

protected:
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_READAPNTASK_H
