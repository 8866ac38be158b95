/*
 * Takes what a finished task reports into a plain value that outlives the task, then lets hosts
 * adjust and show it. of() copies the state, texts and typed values. markMaybeApplied() and a
 * non-empty linkLost change only what shownStateName() and shownStateWords() report, never
 * `state`. toJson() uses those shown forms and adds its optional keys only when they hold
 * something.
 */
#include "taskresult.h"

#include "argcheck.h"
#include "blockvalues.h"
#include "registerdump.h"
#include "core/device/device.h"
#include "core/device/station.h"
#include "core/task/basetask.h"
#include "core/task/station/readapntask.h"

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

// A linear search of STATES; a state not in the table falls back to the first entry, so an unknown
// value such as 99 reads "STATE_NEW" and "not started".
const StateText &stateText(int state)
{
    for (const StateText &entry : STATES) {
        if (entry.state == state)
            return entry;
    }
    return STATES[0];
}

const char MAYBE_APPLIED_NAME[] = "STATE_MAYBE_APPLIED";
const char LINK_LOST_NAME[] = "STATE_LINK_LOST";

} // namespace

void TaskResult::markMaybeApplied()
{
    // Only a cancelled result is marked, and only once, so a second call cannot append the note to
    // the content a second time.
    if (state != STATE_CANCELLED || maybeApplied)
        return;
    maybeApplied = true;
    content += QStringLiteral("；命令已发出，设备可能已经执行");
}

QString TaskResult::shownStateName() const
{
    // The maybe-applied mark wins over a lost link: a cancelled task that lost its link after its
    // request went out shows STATE_MAYBE_APPLIED.
    if (maybeApplied)
        return QLatin1String(MAYBE_APPLIED_NAME);
    return linkLost.isEmpty() ? stateName(state) : QLatin1String(LINK_LOST_NAME);
}

QString TaskResult::shownStateWords() const
{
    const QString words = linkLost.isEmpty() ? stateWords(state) : QStringLiteral("link lost");
    // Both adjustments can combine, giving "link lost" followed by the maybe-applied note.
    return maybeApplied ? words + QStringLiteral(" after the command went out: the device may have applied it") : words;
}

TaskResult TaskResult::of(const QString &command, BaseTask *task, const QList<FrameStruct> &received)
{
    TaskResult result;
    result.command = command;
    // `task` and its device are read without checks, so both must be non-null.
    result.taskName = QLatin1String(task->metaObject()->className());
    result.kind = DeviceType(task->getDevice()->getType());
    result.deviceId = task->getDevice()->id;
    result.via = task->getDeployId();
    result.state = task->getState();
    result.initMessage = task->getInitMsg();
    result.content = task->getContent();
    result.values = BlockValues::of(task, received);
    result.fields = BlockValues::fieldTexts(task);
    // The station's APN text leaves out the sub-station IDs the block
    // begins with; they are part of what was read.
    auto *station = qobject_cast<Station *>(task->getDevice());
    // The sub-station IDs are added only for an APN read that finished done on a Station; any
    // other task, or a failed read, keeps the library's content.
    if (qobject_cast<ReadApnTask *>(task) != nullptr && station != nullptr && result.state == STATE_DONE)
        result.content += QStringLiteral("\n    子基站ID：%1").arg(station->subStationIdList.join(QLatin1Char(' ')));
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

// The library's dump of a register read shows how many bytes the APN
// password has; the hosts show their own.
QJsonArray TaskResult::shownMessages() const
{
    QJsonArray shown;
    for (const QJsonValue &message : messages) {
        // Each register dump is replaced by the host's own rendering of the typed values, and is
        // dropped when there are no "registers" values to render it from.
        if (!RegisterDump::isDump(message.toString()))
            shown.append(message);
        else if (values.contains(QStringLiteral("registers")))
            shown.append(RegisterDump::of(values));
    }
    return shown;
}

QJsonObject TaskResult::toJson() const
{
    QJsonObject object{
        {QStringLiteral("command"), command},
        {QStringLiteral("task"), taskName},
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("kind"), kindName(kind)},
                                               {QStringLiteral("id"), deviceId}}},
        {QStringLiteral("state"), shownStateName()},
        {QStringLiteral("initMessage"), initMessage},
        {QStringLiteral("content"), content},
        {QStringLiteral("messages"), shownMessages()},
        {QStringLiteral("seconds"), seconds},
    };
    // The optional keys are left out entirely when empty, rather than written as empty strings or
    // objects.
    if (!via.isEmpty())
        object.insert(QStringLiteral("via"), via);
    if (!values.isEmpty())
        object.insert(QStringLiteral("values"), values);
    if (!progress.isEmpty())
        object.insert(QStringLiteral("progress"), progress);
    if (!linkLost.isEmpty())
        object.insert(QStringLiteral("linkLost"), linkLost);
    return object;
}
