/*
 * Keeps one process-wide TaskTimings record, created on first use, that defaults() copies out and
 * setDefaults() overwrites.
 */
#include "core/task/tasktimings.h"

namespace {
TaskTimings &processTimings()
{
    static TaskTimings timings;
    return timings;
}
} // namespace

TaskTimings TaskTimings::defaults()
{
    return processTimings();
}

void TaskTimings::setDefaults(const TaskTimings &timings)
{
    processTimings() = timings;
}
