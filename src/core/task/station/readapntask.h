#ifndef PARKLINK_READAPNTASK_H
#define PARKLINK_READAPNTASK_H

#include <parklink/core/task/readtask.h>

// Reads a station's APN settings and its six sub-station IDs into the
// station.
class ReadApnTask : public ReadTask
{
    Q_OBJECT
public:
    explicit ReadApnTask(Device *device);

    void init() override;

protected:
    void parseData(QByteArray &data, QString &text) override;
};

#endif // PARKLINK_READAPNTASK_H
