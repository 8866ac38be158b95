#ifndef PARKLINK_GUI_LINKSESSION_H
#define PARKLINK_GUI_LINKSESSION_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "connectionchoice.h"
#include "plan.h"
#include "taskresult.h"
#include "taskrunner.h"
#include "upgradeprogress.h"
#include "workbench.h"

class BaseTask;
class KTConnectionManager;
class Link;
class ZIVAvovada;

// The window's connection and the task service on it, in a thread of their
// own: a station's report is answered while the window paints, however many
// stations report. The workbench calls it through its thread's event loop
// only and hears of it through queued signals.
class LinkSession : public QObject
{
    Q_OBJECT
public:
    // How long the device a task talks to may stay silent before the window
    // says so: three resend periods of a command.
    static constexpr int SILENT_AFTER_MS = 6000;

    explicit LinkSession(QObject *parent = nullptr);
    ~LinkSession() override;

    KTConnectionManager *connections() const { return manager; }

    // `generation` comes back with every state of this link, so that the
    // workbench can tell the states of a link it has since closed.
    void open(const ConnectionChoice &choice, int generation);
    void close();
    void run(const QString &command, const Plan &plan);
    void cancel();

signals:
    void linkStateChanged(int generation, Workbench::LinkState state, const QString &text);
    // Listening: the stations connected now, "1234 from 10.0.0.7:40112"
    // (the address alone until the station has sent a frame).
    void stationsListed(const QStringList &stations);
    // The device of the running task has not been heard for `seconds`; 0
    // once it is heard again or the task ends.
    void silence(int seconds);
    void taskStarted(const QString &startText, int longestSeconds);
    void taskMessage(const QString &text);
    void upgradeProgressed(const UpgradeProgress &progress);
    void taskFinished(const TaskResult &result);
    // `text`: the last task's content, or why the command ended early.
    void commandFinished(TaskRunner::Outcome outcome, const QString &text);

private:
    void setLinkState(Workbench::LinkState state, const QString &text);
    void dropLink(const QString &reason);
    void stationsGone(const QString &reason);
    void stationCame(const QString &key);
    void stationLeft(const QString &key);
    void frameCame(const QString &key, const FrameStruct &frame);
    void listStations();
    void started(BaseTask *task);
    void checkSilence();
    void endSilence();
    void finished(TaskRunner::Outcome outcome);

    KTConnectionManager *manager;
    ZIVAvovada *service;
    ConnectionChoice choice;
    int generation = 0;
    Workbench::LinkState state = Workbench::Closed;
    Link *link = nullptr;
    TaskRunner *runner = nullptr;
    QString lastContent;
    QString problem;                      // why the plan ended early: refused, link lost
    QHash<QString, QString> stationAt;    // listening: station ID by peer address, "" until heard
    QTimer stationListDelay;              // a crowd dialling in is listed once, not per station
    QString watchedId;                    // the device the running task talks to, or its station
    QElapsedTimer sinceHeard;
    QTimer silenceWatch;
    int silentSeconds = 0;
};

#endif // PARKLINK_GUI_LINKSESSION_H
