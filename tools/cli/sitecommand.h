#ifndef PARKLINK_CLI_SITECOMMAND_H
#define PARKLINK_CLI_SITECOMMAND_H

#include <memory>

class Activity;
class Output;
struct Invocation;

// `parklink site survey` and `parklink site show`, over one site database
// (--db FILE). Both throw UsageError for bad arguments and for a file that
// cannot be used.
bool isSiteSurvey(const Invocation &invocation);
std::unique_ptr<Activity> makeSiteSurvey(const Invocation &invocation, Output *out);
int runSiteShow(const Invocation &invocation, Output &out);

#endif // PARKLINK_CLI_SITECOMMAND_H
