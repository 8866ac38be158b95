#ifndef PARKLINK_CLI_OFFLINE_H
#define PARKLINK_CLI_OFFLINE_H

struct Invocation;
class Output;

// Commands that need no connection. Each returns the exit status and throws
// UsageError for bad arguments.
int runDecode(const Invocation &invocation, Output &out);
int runPorts(Output &out);
int runHelp(const Invocation &invocation, Output &out);

#endif // PARKLINK_CLI_OFFLINE_H
