#ifndef PARKLINK_HOST_REQUESTWATCH_H
#define PARKLINK_HOST_REQUESTWATCH_H

#include <QByteArray>

class BaseTask;
struct TaskResult;

// Watches what goes out while a task runs, to tell afterwards whether a
// task that changes the device (a write, a restart, a new ID, an upgrade
// notice, ...) had sent its request before it was cancelled or cut off:
// the device may then have obeyed, and "cancelled" alone would mislead.
class RequestWatch
{
public:
    // A block sent while `task` ran.
    void sent(BaseTask *task, const QByteArray &bytes);
    // Marks the result of the task that ended (TaskResult::markMaybeApplied)
    // when its request had gone out, and starts afresh for the next task.
    void finish(TaskResult *result);

private:
    bool requestSent = false;
};

#endif // PARKLINK_HOST_REQUESTWATCH_H
