#ifndef PARKLINK_GUI_TASKOUTCOME_H
#define PARKLINK_GUI_TASKOUTCOME_H

// How a command ended, as the window shows it.
enum class TaskOutcome {
    Done,       // every task of the command succeeded
    TimedOut,   // the device did not answer in time
    Cancelled,  // the user cancelled
    Failed      // refused before it started, or the link was lost
};

#endif // PARKLINK_GUI_TASKOUTCOME_H
