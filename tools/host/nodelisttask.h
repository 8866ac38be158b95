#ifndef PARKLINK_HOST_NODELISTTASK_H
#define PARKLINK_HOST_NODELISTTASK_H

#include <QList>

#include "core/device/nodeinfo.h"
#include "core/task/station/getnodeinfotask.h"

// Reads a station's node list like the library's task, and keeps the
// records for a host that shows them as a table of its own.
class NodeListTask : public GetNodeInfoTask
{
    Q_OBJECT
public:
    using GetNodeInfoTask::GetNodeInfoTask;

    // Sorted as the library's table lists them, once the task has finished.
    QList<NodeInfo> records() const { return nodeInfoList; }
};

#endif // PARKLINK_HOST_NODELISTTASK_H
