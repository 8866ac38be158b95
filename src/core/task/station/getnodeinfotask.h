#ifndef PARKLINK_GETNODEINFOTASK_H
#define PARKLINK_GETNODEINFOTASK_H

#include <QList>

#include <parklink/core/device/nodeinfo.h>
#include <parklink/core/task/readtask.h>

// Reads a station's node list, one record per reply, and shows it as a
// table sorted by position. The list ends with the all-zero record, or
// 2 s after the latest record when the station falls silent.
class GetNodeInfoTask : public ReadTask
{
    Q_OBJECT
public:
    explicit GetNodeInfoTask(Device *device);

    void init() override;
    void finish() override;

protected:
    void buildCmd() override;
    bool processFrame(FrameStruct &frame) override;

    QList<NodeInfo> nodeInfoList;

private:
    QString buildTable();
};

#endif // PARKLINK_GETNODEINFOTASK_H
