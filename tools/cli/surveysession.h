#ifndef PARKLINK_CLI_SURVEYSESSION_H
#define PARKLINK_CLI_SURVEYSESSION_H

#include <memory>

#include "activity.h"
#include "connectionchoice.h"
#include "siteproblems.h"

class Output;
class SiteDatabase;
class SiteSurvey;
struct TaskResult;

// `parklink site survey`: runs the survey over the connection, prints each
// task as it ends, then the summary of problems found in the database.
class SurveySession : public Activity
{
    Q_OBJECT
public:
    // The database is open; `stations` as SiteSurvey takes them.
    SurveySession(Output *out, std::unique_ptr<SiteDatabase> site, const ConnectionChoice &connection,
                  const QStringList &stations, const SiteProblems::Limits &limits, QObject *parent = nullptr);
    ~SurveySession() override;

    void start() override;
    void interrupt() override;
    void connectionLost(const QString &reason) override;

private:
    void taskFinished(const TaskResult &result);
    void end(bool cancelled);

    Output *out;
    std::unique_ptr<SiteDatabase> site;
    std::unique_ptr<SiteSurvey> survey;
    SiteProblems::Limits limits;
    QStringList stationsSeen;
    bool lost = false;
};

#endif // PARKLINK_CLI_SURVEYSESSION_H
