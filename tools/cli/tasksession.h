#ifndef PARKLINK_CLI_TASKSESSION_H
#define PARKLINK_CLI_TASKSESSION_H

#include <QJsonArray>
#include <QString>

#include "activity.h"
#include "plan.h"
#include "requestwatch.h"
#include "taskrunner.h"

class BaseTask;
class Output;

// Runs the tasks of a plan and prints each one as it starts, talks and
// ends. The exit status is that of the last task run.
class TaskSession : public Activity
{
    Q_OBJECT
public:
    TaskSession(Output *out, const QString &command, const Plan &plan, QObject *parent = nullptr);

    void start() override;
    void interrupt() override;
    void connectionLost(const QString &reason) override;
    void stationsGone(const QString &reason) override { connectionLost(reason); }

private:
    void taskStarted(BaseTask *task);
    void taskMessage(BaseTask *task, const QString &text);
    void showProgress(const UpgradeProgress &progress);
    void taskFinished(const TaskResult &result);
    void traffic(bool sent, const QByteArray &bytes);
    void refused(const QString &problem);
    void end(TaskRunner::Outcome outcome);

    QString statistics(const TaskResult &result) const;
    QString shownContent(const QString &content) const;

    Output *out;
    QString command;
    bool sensitiveTraffic;
    TaskRunner runner;
    QString lastShownMessage;
    QJsonArray trafficLog;
    bool progressShown = false;
    int shownTenth = -1;
    bool ended = false;
    RequestWatch requests;
    bool maybeApplied = false;   // a task ended so: the exit status says it
};

#endif // PARKLINK_CLI_TASKSESSION_H
