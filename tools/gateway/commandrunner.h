#ifndef PARKLINK_GATEWAY_COMMANDRUNNER_H
#define PARKLINK_GATEWAY_COMMANDRUNNER_H

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include "connection/ktconnectionmanager.h"
#include "plan.h"

class BaseTask;
class DeviceManager;
class KTTcpServer;

// Runs the back-end's commands for one station, in arrival order and one
// task at a time, on that station's own connection. Every station has a
// runner of its own, so a relayed node command that waits minutes for its
// node never holds up another station.
class CommandRunner : public QObject
{
    Q_OBJECT
public:
    struct Job {
        QString request;
        QString command;
        Plan plan;
    };

    CommandRunner(KTTcpServer *server, const QString &clientKey, DeviceManager *devices, QObject *parent = nullptr);
    ~CommandRunner() override;

    void enqueue(const Job &job);
    // A frame that arrived on the station's connection.
    void deliver(const FrameStruct &frame);
    // The connection is gone: the running task is cancelled and every job
    // ends with `reason`.
    void abandon(const QString &reason);

signals:
    // The result of a whole command: the object of its last task as the
    // command-line host prints it, with every task's object under "steps"
    // when there were several; or {"error"} when it could not run.
    void jobDone(const QString &request, const QJsonObject &result);

private:
    void startNextJob();
    void startNextStep();
    void takeMessage();
    void checkEnd();
    void finishStep();
    void endJob(const QJsonObject &result);
    void giveUp();

    KTConnectionManager manager;
    DeviceManager *devices;
    QList<Job> queue;
    Job job;
    bool jobRunning = false;
    int stepIndex = -1;
    QJsonArray steps;
    BaseTask *task = nullptr;
    QJsonArray messages;
    QElapsedTimer clock;
    QTimer pollTimer;
    QTimer idleWatch;
    bool gaveUp = false;
    QString abandonReason;
};

#endif // PARKLINK_GATEWAY_COMMANDRUNNER_H
