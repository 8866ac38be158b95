#ifndef PARKLINK_TESTS_LOADPROBE_H
#define PARKLINK_TESTS_LOADPROBE_H

#include <QString>

class BaseTask;

// How a task run through the task service ended.
struct LoadTaskEnd {
    bool finished = false;
    int state = -1;
    QString content;
};

// Adds the task to the task service and keeps the event loop running until
// it finishes or `limitMs` has passed; an unfinished task is cancelled.
LoadTaskEnd loadRunTask(BaseTask *task, int limitMs);

// Ends whatever task the service runs and closes its transport, so that a
// failed test leaves nothing behind for the next one.
void loadResetService();

// A size field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 if absent.
qint64 loadStatusKb(const char *field);

// File descriptors this process holds open right now.
int loadOpenDescriptors();

#endif // PARKLINK_TESTS_LOADPROBE_H
