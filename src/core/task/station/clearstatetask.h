#ifndef PARKLINK_CLEARSTATETASK_H
#define PARKLINK_CLEARSTATETASK_H

/// \file
/// Managing a station's node list.

#include <QString>

#include "core/task/writetask.h"

/// Clears chosen state bits of one node in a station's node list, through
/// the station's node command window (register 768: node ID, command bits).
class ClearStateTask : public WriteTask
{
    Q_OBJECT
public:
    /// The states to clear.
    struct CmdFlag {
        bool clearLogin; ///< Clear the logged-in state.
        bool clearSet; ///< Clear the configured state.
        bool clearUpgrade; ///< Clear the upgrading state.
    };

    /// Constructs the command for station `device` to clear the states chosen
    /// in `flag` of node `nodeId` (6 hex digits; another length is a
    /// programming error).
    ClearStateTask(Device *device, QString nodeId, ClearStateTask::CmdFlag flag);

    /// Sends the command.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    QString nodeId; ///< The node, 6 hex digits.
    CmdFlag flag; ///< The states to clear.
};

/// Adds a node to a station's node list or removes it from the list.
class AddOrDeleteNodeTask : public ClearStateTask
{
    Q_OBJECT
public:
    /// What to do with the node.
    enum CmdType {
        ADD_NODE = 0, ///< Add the node to the list.
        DELETE_NODE = 1 ///< Remove the node from the list.
    };

    /// Constructs the command for station `device` to add or delete node
    /// `nodeId` (6 hex digits).
    AddOrDeleteNodeTask(Device *device, QString nodeId, AddOrDeleteNodeTask::CmdType cmdType);

    /// Sends the command.
    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    CmdType cmdType; ///< Add or delete.
};

#endif // PARKLINK_CLEARSTATETASK_H
