#ifndef PARKLINK_GUI_WORKBENCH_H
#define PARKLINK_GUI_WORKBENCH_H

#include <QObject>
#include <QString>

#include "argcheck.h"
#include "commandrequest.h"
#include "taskoutcome.h"
#include "taskresult.h"
#include "taskrunner.h"
#include "upgradeprogress.h"

class Link;
class TrafficTap;

// What the window does, without the window: it keeps the one connection,
// runs one command at a time through the host layer and reports what
// happens. Widgets show its signals and forward the user's requests.
class Workbench : public QObject
{
    Q_OBJECT
public:
    enum LinkState { Closed, Opening, Open, Lost };
    Q_ENUM(LinkState)

    explicit Workbench(QObject *parent = nullptr);
    ~Workbench() override;

    void openLink(const ConnectionChoice &choice);
    void closeLink();
    LinkState linkState() const { return state; }

    // Checks the request in the host layer and starts its tasks. False, with
    // the reason, when it is refused: bad input (with the field it is about,
    // when there is one), no link, a command running.
    bool run(CommandRequest request, UsageError *refusal);
    void cancel();
    bool isBusy() const { return runner != nullptr; }
    // What stopping the running command halfway would leave on the device;
    // empty when nothing runs or what runs only reads.
    QString interruptionRisk() const;

    TrafficTap *traffic() const { return tap; }

signals:
    void linkStateChanged(Workbench::LinkState state, const QString &text);
    void busyChanged(bool busy);
    void commandStarted(const CommandRequest &request);
    void taskStarted(const QString &startText, int longestSeconds);
    void taskMessage(const QString &text);
    void upgradeProgressed(const UpgradeProgress &progress);
    // A task of the command ended; its typed values are all a view needs.
    void taskFinished(const TaskResult &result);
    void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text);

private:
    void setLinkState(LinkState newState, const QString &text);
    void dropLink(const QString &reason);
    void stationsGone(const QString &reason);
    void stationCame();
    void onTaskFinished(const TaskResult &result);
    void onFinished(TaskRunner::Outcome outcome);
    QString describeLink() const;

    ConnectionChoice choice;
    Link *link = nullptr;
    TrafficTap *tap;
    TaskRunner *runner = nullptr;
    LinkState state = Closed;
    CommandRequest request;
    QString lastContent;
    QString problem;              // why the plan ended early: refused, link lost
};

#endif // PARKLINK_GUI_WORKBENCH_H
