#ifndef PARKLINK_HOST_TASKRESULT_H
#define PARKLINK_HOST_TASKRESULT_H

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include "core/protocol/protocolparser.h"

class BaseTask;

// How one task of a command ended, kept after the task itself is gone. Its
// JSON object is what `parklink --json` prints per task and what the
// gateway publishes as a command's result.
struct TaskResult {
    QString command;
    QString taskName;          // the task's class name
    DeviceType kind = DEVICE_STATION;
    QString deviceId;
    QString via;               // relaying station, when there is one
    int state = 0;             // STATE_DONE, STATE_TIMEOUT, ...
    QString linkLost;          // why the connection went, when it ended the task
                               // (state is then STATE_CANCELLED, shown as STATE_LINK_LOST)
    QString initMessage;
    QString content;
    QJsonArray messages;       // the task's messages in order, a repeated one once,
                               // a firmware transfer's progress summed up in `progress`
    QJsonObject progress;      // a firmware transfer's progress (UpgradeProgress::toJson())
    QJsonObject values;        // typed values of the block read or written
    QJsonObject fields;        // after a parameter read or write: the writable fields as
                               // FIELD=VALUE texts (BlockValues::fieldTexts); not printed,
                               // as `values` carries the same in their units
    double seconds = 0;
    bool maybeApplied = false; // see markMaybeApplied()

    // What a finished task tells about itself; state and content can be
    // overridden afterwards (a host that gave up on a silent device).
    // `received`: the frames that came while it ran, for its typed values.
    static TaskResult of(const QString &command, BaseTask *task, const QList<FrameStruct> &received = {});

    // A task that changes the device was cancelled, or lost its link, after
    // its request had gone out (see RequestWatch): the device may have
    // obeyed. The content says so, and the state shows as
    // STATE_MAYBE_APPLIED; `state` keeps the library's own. Nothing
    // changes for a task that ended otherwise.
    void markMaybeApplied();

    // "STATE_DONE" and "done".
    static QString stateName(int state);
    static QString stateWords(int state);
    // The state as a host shows it: STATE_LINK_LOST and STATE_MAYBE_APPLIED
    // where they apply, else stateName(state); and in words.
    QString shownStateName() const;
    QString shownStateWords() const;

    // {"command", "task", "device": {"kind", "id"}, "state", "initMessage",
    // "content", "messages", "seconds"}, "via" when relayed, "progress"
    // for a firmware transfer, "linkLost" with the reason when the
    // connection went (the state then reads "STATE_LINK_LOST", or
    // "STATE_MAYBE_APPLIED" as shownStateName() tells), and
    // "values" when the task has typed values (see BlockValues).
    QJsonObject toJson() const;

private:
    QJsonArray shownMessages() const;
};

Q_DECLARE_METATYPE(TaskResult)

#endif // PARKLINK_HOST_TASKRESULT_H
