#ifndef PARKLINK_HOST_EXITCODES_H
#define PARKLINK_HOST_EXITCODES_H

// Exit statuses of the parklink programs. 64, 69 and 74 are the sysexits.h values, so that
// a script can tell a mistyped command from an unreachable device.
namespace ExitCode {
constexpr int Done = 0;
constexpr int TimedOut = 1;      // or failed otherwise: the device cannot complete the task
constexpr int Cancelled = 2;
constexpr int MaybeApplied = 3;  // cancelled or cut off after the command went out: the device may have obeyed
constexpr int Usage = 64;
constexpr int Unavailable = 69;
constexpr int OutputFailed = 74; // standard output did not take what was written
} // namespace ExitCode

#endif // PARKLINK_HOST_EXITCODES_H
