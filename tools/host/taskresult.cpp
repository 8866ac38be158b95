#include "taskresult.h"

#include "argcheck.h"
#include "core/device/device.h"
#include "core/task/basetask.h"

namespace {

struct StateText {
    int state;
    const char *name;
    const char *words;
};

const StateText STATES[] = {
    {STATE_NEW, "STATE_NEW", "not started"},
    {STATE_RUNNING, "STATE_RUNNING", "running"},
    {STATE_DONE, "STATE_DONE", "done"},
    {STATE_TIMEOUT, "STATE_TIMEOUT", "timed out"},
    {STATE_CANCELLED, "STATE_CANCELLED", "cancelled"},
    {STATE_FAILED, "STATE_FAILED", "failed"},
};

const StateText &stateText(int state)
{
    for (const StateText &entry : STATES) {
        if (entry.state == state)
            return entry;
    }
    return STATES[0];
}

} // namespace

TaskResult TaskResult::of(const QString &command, BaseTask *task)
{
    TaskResult result;
    result.command = command;
    result.taskName = QLatin1String(task->metaObject()->className());
    result.kind = DeviceType(task->getDevice()->getType());
    result.deviceId = task->getDevice()->id;
    result.via = task->getDeployId();
    result.state = task->getState();
    result.initMessage = task->getInitMsg();
    result.content = task->getContent();
    return result;
}

QString TaskResult::stateName(int state)
{
    return QLatin1String(stateText(state).name);
}

QString TaskResult::stateWords(int state)
{
    return QLatin1String(stateText(state).words);
}

QJsonObject TaskResult::toJson() const
{
    QJsonObject object{
        {QStringLiteral("command"), command},
        {QStringLiteral("task"), taskName},
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                               {QStringLiteral("id"), deviceId}}},
        {QStringLiteral("state"), stateName(state)},
        {QStringLiteral("initMessage"), initMessage},
        {QStringLiteral("content"), content},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("seconds"), seconds},
    };
    if (!via.isEmpty())
        object.insert(QStringLiteral("via"), via);
    return object;
}
