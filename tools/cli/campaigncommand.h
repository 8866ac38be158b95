#ifndef PARKLINK_CLI_CAMPAIGNCOMMAND_H
#define PARKLINK_CLI_CAMPAIGNCOMMAND_H

#include <memory>

#include "activity.h"
#include "commandline.h"

class Output;

// parklink campaign: create, pause, report and list work on the site
// database alone; start, resume and retry work devices over a connection.
bool campaignWorksDevices(const Invocation &invocation);
// Throws UsageError.
int runCampaignCommand(const Invocation &invocation, Output &out);
// The run of start, resume or retry, for the connection to carry. Throws
// UsageError.
std::unique_ptr<Activity> campaignSession(const Invocation &invocation, Output &out);

#endif // PARKLINK_CLI_CAMPAIGNCOMMAND_H
