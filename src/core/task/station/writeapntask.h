#ifndef PARKLINK_WRITEAPNTASK_H
#define PARKLINK_WRITEAPNTASK_H

#include <parklink/core/task/writetask.h>

// Writes a station's APN settings and its six sub-station IDs; read them
// first.
class WriteApnTask : public WriteTask
{
    Q_OBJECT
public:
    explicit WriteApnTask(Device *device);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;
};

#endif // PARKLINK_WRITEAPNTASK_H
