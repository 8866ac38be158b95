#ifndef PARKLINK_HOST_CAMPAIGNLANE_H
#define PARKLINK_HOST_CAMPAIGNLANE_H

#include <QList>
#include <QObject>

#include <memory>

#include "campaignaction.h"
#include "campaignstore.h"
#include "taskrunner.h"

class ZIVAvovada;

// Works the devices of a campaign that share one connection (a station
// and the nodes behind it), one device and one task at a time: the read
// that shows whether the action is already in effect, the action, and the
// read that proves it took.
class CampaignLane : public QObject
{
    Q_OBJECT
public:
    // `idleSeconds`: how long a task may go without progress (0: the
    // command's default).
    CampaignLane(ZIVAvovada *service, const CampaignAction &action, const ConnectionChoice &connection,
                 int idleSeconds, QObject *parent = nullptr);
    ~CampaignLane() override;

    void enqueue(const CampaignDevice &device);
    // Takes no further device; the one under way finishes.
    void stop();
    // The connection went: the task under way ends, and so does every
    // device still waiting.
    void connectionLost(const QString &reason);
    bool isIdle() const { return !runner && waiting.isEmpty(); }

signals:
    // Work on the device begins: one attempt more.
    void deviceStarting(const CampaignDevice &device);
    void taskEnded(const TaskResult &result, const QString &written);
    // Done or failed, with its reason and the versions read.
    void deviceEnded(const CampaignDevice &device);
    void idle();

private:
    enum Step { CheckBefore, Act, CheckAfter };

    void next();
    void run(Step step);
    void stepFinished(TaskRunner::Outcome outcome);
    void finishDevice(const QString &state, const QString &reason = QString());

    ZIVAvovada *service;
    CampaignAction action;
    ConnectionChoice connection;
    int idleSeconds;
    QList<CampaignDevice> waiting;
    CampaignDevice current;
    Step step = CheckBefore;
    TaskResult lastResult;
    std::unique_ptr<TaskRunner> runner;
    QString lostReason;
};

#endif // PARKLINK_HOST_CAMPAIGNLANE_H
