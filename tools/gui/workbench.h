#ifndef PARKLINK_GUI_WORKBENCH_H
#define PARKLINK_GUI_WORKBENCH_H

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include "argcheck.h"
#include "commandrequest.h"
#include "taskoutcome.h"
#include "taskresult.h"
#include "taskrunner.h"
#include "upgradeprogress.h"

class LinkSession;
class TrafficTap;
struct HeardDevice;
struct TrafficEntry;

// What the window does, without the window: it keeps the one connection,
// runs one command at a time through the host layer and reports what
// happens. Widgets show its signals and forward the user's requests.
//
// The connection, its task service and the automatic answers to station
// reports run in a thread of their own, the description of the traffic in
// another, so that neither waits for painting. The workbench itself lives
// in the window's thread and keeps what the window asks of it: whether it
// is connected and whether a command runs.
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
    // Writes a frame as it is to the open link.
    void sendRaw(const QByteArray &frame);
    bool isBusy() const { return busy; }
    // What stopping the running command halfway would leave on the device;
    // empty when nothing runs or what runs only reads.
    QString interruptionRisk() const;

    // "serial port /dev/ttyUSB0, 57600 baud", "TCP server on port 18000".
    static QString describe(const ConnectionChoice &choice);

signals:
    void linkStateChanged(Workbench::LinkState state, const QString &text);
    // Listening: the stations connected now and where from.
    void stationsListed(const QStringList &stations);
    // The running task's device has not been heard for `seconds`; 0 once it
    // is heard again or the task ends.
    void silence(int seconds);
    void busyChanged(bool busy);
    void commandStarted(const CommandRequest &request);
    void taskStarted(const QString &startText, int longestSeconds);
    void taskMessage(const QString &text);
    void upgradeProgressed(const UpgradeProgress &progress);
    // A task of the command ended; its typed values are all a view needs.
    void taskFinished(const TaskResult &result);
    void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text);
    // The traffic, in batches, each frame with the time it arrived.
    void framesSeen(const QList<TrafficEntry> &entries);
    void devicesHeard(const QList<HeardDevice> &sightings);
    // How far the window is behind the link: frames left out, the age of
    // the newest frame shown. Sent with each batch of frames.
    void trafficBacklog(int droppedFrames, qint64 lateMs);

private:
    void sessionStateChanged(int generation, Workbench::LinkState state, const QString &text);
    void setLinkState(LinkState newState, const QString &text);
    void takeFrames(const QList<TrafficEntry> &entries, int dropped);
    void sessionFinished(TaskRunner::Outcome outcome, const QString &text);
    // Runs `call` in the link's thread.
    template <typename Call> void inSession(Call call);

    QThread linkThread;
    QThread trafficThread;
    LinkSession *session;
    TrafficTap *tap;
    ConnectionChoice choice;
    int generation = 0;
    LinkState state = Closed;
    bool busy = false;
    CommandRequest request;
};

#endif // PARKLINK_GUI_WORKBENCH_H
