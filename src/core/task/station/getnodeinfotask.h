#ifndef PARKLINK_GETNODEINFOTASK_H
#define PARKLINK_GETNODEINFOTASK_H

/// \file
/// Reading a station's node list.

#include <QList>

#include "core/device/nodeinfo.h"
#include "core/task/readtask.h"

/// Reads a station's node list, one 20-byte record (NodeInfo) per reply,
/// and shows it as a table sorted by position in the content. The list
/// ends with the all-zero record, or 2 s after the latest record when the
/// station falls silent; both end the task as done.
class GetNodeInfoTask : public ReadTask
{
    Q_OBJECT
public:
    /// Constructs the read of a station's node list.
    explicit GetNodeInfoTask(Device *device);

    /// Sends the first read of the list.
    void init() override;
    /// Appends the sorted table to the content of a successful read.
    void finish() override;

protected:
    /// Each read goes out behind a write of a zero node ID to the node window
    /// (register 768); the timer resends the pair as one command.
    void buildCmd() override;
    /// Collects one record; true at the end record.
    bool processFrame(FrameStruct &frame) override;

    QList<NodeInfo> nodeInfoList; ///< The records received so far.

private:
    QString buildTable();
};

#endif // PARKLINK_GETNODEINFOTASK_H
