#ifndef PARKLINK_TASKTIMINGS_H
#define PARKLINK_TASKTIMINGS_H

/// \file
/// The waits and resend intervals of the tasks.

/// Every wait of a task conversation, in milliseconds. A task copies the
/// process's record when it is constructed (see setDefaults()), so a host
/// or a test that needs other waits sets them before creating its tasks;
/// tasks already created keep theirs.
struct TaskTimings {
    int resendInterval = 2000;      ///< Resend interval of a command (five sends, then time-out).
    int answerModeWait = 999000;    ///< Answer mode: the wait for a node's first frame.
    int answerModeEnd = 1000;       ///< Answer mode: the wait after the fifth and later answers.
    int nodeListSilence = 2000;     ///< A station's node list ends this long after its last record.
    int packetResendInterval = 1000; ///< Resend interval of a firmware packet to a DTU.
    int finalWait = 3000;           ///< Wait for the completion report after the last firmware packet.
    int firstRequestWait = 30000;   ///< A station or node upgrade: the wait for the first request (twice).
    int nextRequestWait = 20000;    ///< A station or node upgrade: the wait for each next request.

    /// The record that new tasks take: the values above unless
    /// setDefaults() changed them.
    static TaskTimings defaults();
    /// Makes `timings` the record of every task constructed from now on.
    /// Call it from the thread that creates the tasks.
    static void setDefaults(const TaskTimings &timings);
};

#endif // PARKLINK_TASKTIMINGS_H
