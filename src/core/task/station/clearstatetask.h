#ifndef PARKLINK_CLEARSTATETASK_H
#define PARKLINK_CLEARSTATETASK_H

#include <QString>

#include <parklink/core/task/writetask.h>

// Clears chosen state bits of one node in a station's node list, through
// the station's node command window (register 768: node ID, command bits).
class ClearStateTask : public WriteTask
{
    Q_OBJECT
public:
    struct CmdFlag {
        bool clearLogin;
        bool clearSet;
        bool clearUpgrade;
    };

    // `nodeId`: 6 hex digits.
    ClearStateTask(Device *device, QString nodeId, ClearStateTask::CmdFlag flag);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    QString nodeId;
    CmdFlag flag;
};

// Adds a node to a station's node list or removes it from the list.
class AddOrDeleteNodeTask : public ClearStateTask
{
    Q_OBJECT
public:
    enum CmdType {
        ADD_NODE = 0,
        DELETE_NODE = 1
    };

    AddOrDeleteNodeTask(Device *device, QString nodeId, AddOrDeleteNodeTask::CmdType cmdType);

    void init() override;

protected:
    void buildDataCmd(QByteArray &data) override;

    CmdType cmdType;
};

#endif // PARKLINK_CLEARSTATETASK_H
