#ifndef PARKLINK_HOST_CAMPAIGNLANE_H
#define PARKLINK_HOST_CAMPAIGNLANE_H

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

#include "campaignaction.h"
#include "campaignstore.h"
#include "taskrunner.h"

class ZIVAvovada;

// Works devices of a campaign one device and one task at a time (those
// behind one connection: a station and its nodes; or, worked station after
// station, all of them): the read that shows whether the action is already
// in effect, the action, and the read that proves it took.
class CampaignLane : public QObject
{
    Q_OBJECT
public:
    // The task service a station's devices are worked through; nullptr
    // while that station cannot be reached. Several stations may share one.
    using ServiceFor = std::function<ZIVAvovada *(const QString &station)>;

    // `idleSeconds`: how long a task may go without progress (0: the
    // command's default).
    CampaignLane(ServiceFor services, const CampaignAction &action, const ConnectionChoice &connection,
                 int idleSeconds, QObject *parent = nullptr);
    ~CampaignLane() override;

    void enqueue(const CampaignDevice &device);
    // Takes no further device; the one under way finishes.
    void stop();
    // The connection of `service` went: a task under way on it ends.
    void connectionLost(ZIVAvovada *service, const QString &reason);
    // The station a device is worked through: its own for a station.
    static QString stationOf(const CampaignDevice &device);
    bool isIdle() const { return !runner && waiting.isEmpty(); }
    // Why stations may not be reached (the ports that could not be
    // opened), told with each device of a station not connected.
    void setUnreachable(const QString &why) { unreachable = why; }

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

    ServiceFor services;
    ZIVAvovada *service = nullptr;   // of the device under way
    QString unreachable;
    CampaignAction action;
    ConnectionChoice connection;
    int idleSeconds;
    QList<CampaignDevice> waiting;
    CampaignDevice current;
    Step step = CheckBefore;
    TaskResult lastResult;
    std::unique_ptr<TaskRunner> runner;
};

#endif // PARKLINK_HOST_CAMPAIGNLANE_H
