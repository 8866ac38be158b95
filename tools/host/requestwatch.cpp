#include "requestwatch.h"

#include "framereader.h"
#include "taskresult.h"
#include "core/task/basetask.h"
#include "core/task/writetask.h"

namespace {

// A station passes a wrapped command on to its node.
constexpr unsigned char RELAY_CODE = 0x68;

// Every task that changes a device writes to it; the reads never do.
bool changesDevice(BaseTask *task)
{
    return qobject_cast<WriteTask *>(task) != nullptr;
}

// The task's own command, directly or wrapped for a station to pass on;
// the automatic answers to a station's reports carry other codes.
bool carriesRequest(BaseTask *task, const QByteArray &bytes)
{
    int stray = 0;
    for (const ReadFrame &read : FrameReader().find(bytes, &stray)) {
        const bool relayed = !task->getDeployId().isEmpty() && read.frame.code == RELAY_CODE;
        if (read.toDevice && (read.frame.code == task->getFuncode() || relayed))
            return true;
    }
    return false;
}

} // namespace

void RequestWatch::sent(BaseTask *task, const QByteArray &bytes)
{
    if (!requestSent && task != nullptr && changesDevice(task))
        requestSent = carriesRequest(task, bytes);
}

void RequestWatch::finish(TaskResult *result)
{
    if (requestSent)
        result->markMaybeApplied();
    requestSent = false;
}
