#ifndef PARKLINK_CLI_TASKSESSION_H
#define PARKLINK_CLI_TASKSESSION_H

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QString>

#include <memory>

#include "activity.h"
#include "plan.h"

class BaseTask;
class Output;
class UpgradeProgress;

// Runs the tasks of a plan through the task service, one after the other
// while each one succeeds, and reports each one as it starts, talks and
// ends. The exit status is that of the last task run.
class TaskSession : public Activity
{
    Q_OBJECT
public:
    TaskSession(Output *out, const QString &command, const Plan &plan, QObject *parent = nullptr);
    ~TaskSession() override;

    void start() override;
    void interrupt() override;
    void connectionLost(const QString &reason) override;

private:
    void startNext();
    void taskStarted(BaseTask *task);
    void taskMessage(BaseTask *task, const QString &text);
    void taskFinished(BaseTask *task);
    void traffic(bool sent, const QByteArray &bytes);
    void end(int exitCode);
    void giveUp();
    int shownState(BaseTask *task) const;
    void showProgress();

    QJsonObject resultObject(BaseTask *task, double seconds) const;
    QString statistics(BaseTask *task, double seconds) const;
    QString shownContent(const QString &content) const;

    Output *out;
    QString command;
    Plan plan;
    int stepIndex = -1;
    BaseTask *current = nullptr;
    QElapsedTimer clock;
    QJsonArray messages;
    QString lastShownMessage;
    QJsonArray trafficLog;
    int blocksSent = 0;
    int framesReceived = 0;
    int exitOverride = -1;     // set when the task is cancelled for a reason of ours
    bool ended = false;
    bool gaveUp = false;       // the task made no progress within --timeout
    QTimer idleWatch;
    std::unique_ptr<UpgradeProgress> progress;
    int shownTenth = -1;
};

#endif // PARKLINK_CLI_TASKSESSION_H
