/*
 * Runs the window's connection work away from the window's thread. The constructor starts a link
 * thread and a traffic thread, builds a LinkSession in the first and a TrafficTap in the second,
 * and passes their signals on as the workbench's own. The window's requests are queued into the
 * link thread through inSession, each carrying copies of what it needs, while the busy flag, the
 * request and the link state stay here. A generation number ties each open or close to the state
 * reports that follow it, so reports of an earlier link are dropped. The destructor deletes the
 * session and then the tap, each in its own thread, before stopping both threads.
 */
#include "workbench.h"

#include "linksession.h"
#include "plan.h"
#include "traffictap.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

namespace {

// Traffic batches the window may have waiting (half a second's worth)
// before the traffic list leaves lines out.
constexpr int UNSHOWN_BATCHES = 5;

// Refused and LinkLost fall out of the switch, as would any value it does not list, and all of
// them are reported as Failed.
TaskOutcome outcomeOf(TaskRunner::Outcome outcome)
{
    switch (outcome) {
    case TaskRunner::Done:
        return TaskOutcome::Done;
    case TaskRunner::TimedOut:
        return TaskOutcome::TimedOut;
    case TaskRunner::Cancelled:
        return TaskOutcome::Cancelled;
    case TaskRunner::Refused:
    case TaskRunner::LinkLost:
        break;
    }
    return TaskOutcome::Failed;
}

// Commands that only ask the device; stopping one leaves nothing behind.
bool onlyReads(const CommandRequest &request)
{
    static const QStringList reading = {QStringLiteral("scan"), QStringLiteral("read"), QStringLiteral("state"),
                                        QStringLiteral("regs"), QStringLiteral("nodes"), QStringLiteral("apn")};
    // For example, net-sleep with only a station ID reads the time left, while a second argument
    // makes it count as a change.
    if (request.command == QLatin1String("net-sleep"))
        return request.args.size() <= 1;   // the station's ID alone asks for the time left
    return reading.contains(request.command);
}

// Makes an object in the thread it is to live in, so that the timers among
// its members belong to that thread from the start.
template <typename Make>
auto createIn(QThread *thread, Make make) -> decltype(make())
{
    // The anchor is moved to the target thread so that the queued call runs there while the caller
    // waits, so this must not be called from that target thread, where the blocking call would
    // wait on itself.
    QObject anchor;
    anchor.moveToThread(thread);
    decltype(make()) made = nullptr;
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(
        &anchor,
        [&]() {
            made = make();
            // The anchor goes back to the calling thread before the call returns, since it is
            // destroyed on this stack when createIn ends.
            anchor.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    return made;
}

} // namespace

Workbench::Workbench(QObject *parent)
    : QObject(parent)
{
    // These types are registered so that they can travel through the queued connections between
    // the link thread, the traffic thread and this one.
    qRegisterMetaType<Workbench::LinkState>();
    qRegisterMetaType<TaskRunner::Outcome>();
    qRegisterMetaType<TaskResult>();
    qRegisterMetaType<UpgradeProgress>();
    // The process's task service and its registry, which the link's own
    // service shares, belong to this thread, not to the link's.
    ZIVAvovada::getInstance();
    linkThread.setObjectName(QStringLiteral("link"));
    trafficThread.setObjectName(QStringLiteral("traffic"));
    // Both threads are started before createIn, whose blocking call needs the target thread's
    // event loop to answer.
    linkThread.start();
    trafficThread.start();
    session = createIn(&linkThread, []() { return new LinkSession; });
    KTConnectionManager *connections = session->connections();
    tap = createIn(&trafficThread, []() { return new TrafficTap; });
    // The tap gets the session's connection manager to watch, read here once the session exists;
    // the backlog limit counts batches, as UNSHOWN_BATCHES does.
    tap->watch(connections);
    tap->setBacklogLimit(UNSHOWN_BATCHES);

    connect(session, &LinkSession::linkStateChanged, this, &Workbench::sessionStateChanged);
    connect(session, &LinkSession::stationsListed, this, &Workbench::stationsListed);
    connect(session, &LinkSession::silence, this, &Workbench::silence);
    connect(session, &LinkSession::taskStarted, this, &Workbench::taskStarted);
    connect(session, &LinkSession::taskMessage, this, &Workbench::taskMessage);
    connect(session, &LinkSession::upgradeProgressed, this, &Workbench::upgradeProgressed);
    connect(session, &LinkSession::taskFinished, this, &Workbench::taskFinished);
    connect(session, &LinkSession::commandFinished, this, &Workbench::sessionFinished);
    connect(tap, &TrafficTap::framesSeen, this, &Workbench::takeFrames);
    connect(tap, &TrafficTap::devicesHeard, this, &Workbench::devicesHeard);
}

Workbench::~Workbench()
{
    // Whoever listens may be half gone by now.
    blockSignals(true);
    // Each object goes in its own thread, the session (and the link it
    // closes) before the traffic it feeds.
    LinkSession *ending = session;
    // The call blocks, so the session is gone before the tap is deleted and before either thread
    // is told to quit.
    QMetaObject::invokeMethod(ending, [ending]() { delete ending; }, Qt::BlockingQueuedConnection);
    TrafficTap *listener = tap;
    QMetaObject::invokeMethod(listener, [listener]() { delete listener; }, Qt::BlockingQueuedConnection);
    // Both threads are asked to quit before either is waited for, so they wind down together.
    linkThread.quit();
    trafficThread.quit();
    linkThread.wait();
    trafficThread.wait();
}

template <typename Call>
void Workbench::inSession(Call call)
{
    // The connection is queued, so this returns at once and the work runs later in the link
    // thread; callers therefore capture the pointers and values they need instead of this object's
    // members.
    QMetaObject::invokeMethod(session, call, Qt::QueuedConnection);
}

void Workbench::openLink(const ConnectionChoice &chosen)
{
    choice = chosen;
    // Each open gets a fresh number that is passed to the session: after opening (1), closing (2)
    // and opening again (3), a late Lost report tagged 1 is ignored by sessionStateChanged.
    const int opened = ++generation;
    LinkSession *link = session;
    inSession([link, chosen, opened]() { link->open(chosen, opened); });
    setLinkState(Opening, choice.kind == ConnectionChoice::Listen
                              ? tr("Waiting for a station to dial in on port %1").arg(choice.port)
                              : tr("Connecting: %1").arg(describe(choice)));
}

void Workbench::closeLink()
{
    // Raising the generation makes reports from the closed link count as old news, since the
    // session's close runs later in its own thread.
    ++generation;
    LinkSession *link = session;
    inSession([link]() { link->close(); });
    // A link that failed or was lost keeps saying why.
    if (state == Opening || state == Open)
        setLinkState(Closed, tr("Not connected"));
}

bool Workbench::run(CommandRequest wanted, UsageError *refusal)
{
    // The checks come in this order: a running command, then the link, then the host layer's plan,
    // whose UsageError carries the field it is about.
    if (busy) {
        *refusal = UsageError{tr("a task is running: wait for it or cancel it")};
        return false;
    }
    if (state != Open) {
        *refusal = UsageError{tr("not connected")};
        return false;
    }
    wanted.connection = choice;
    Plan plan;
    try {
        plan = makePlan(wanted);
    } catch (const UsageError &error) {
        *refusal = error;
        return false;
    }
    request = wanted;
    busy = true;
    // Hiding is set before the run is queued, so the frames of a sensitive plan are hidden from
    // the first one sent.
    tap->setHidingData(plan.sensitiveTraffic);
    LinkSession *link = session;
    const QString command = request.command;
    // The command and the plan go into the lambda by value, because the link thread may read them
    // after request has changed.
    inSession([link, command, plan]() { link->run(command, plan); });
    emit busyChanged(true);
    emit commandStarted(request);
    return true;
}

void Workbench::cancel()
{
    LinkSession *link = session;
    inSession([link]() { link->cancel(); });
}

void Workbench::sendRaw(const QByteArray &frame)
{
    // The manager pointer is read in this thread; sendData itself runs in the link thread.
    KTConnectionManager *connections = session->connections();
    inSession([connections, frame]() { connections->sendData(frame); });
}

QString Workbench::interruptionRisk() const
{
    // The checks go from the most specific case: any command whose name contains upgrade, then
    // change-id, then a general warning for every other command that writes.
    if (!busy || onlyReads(request))
        return QString();
    if (request.command.contains(QLatin1String("upgrade")))
        return tr("The device may be left half-upgraded, with an image it cannot start: "
                  "upgrade it again before it goes back into service.");
    if (request.command == QLatin1String("change-id"))
        return tr("The device may answer to its old ID or to the new one: scan to find it.");
    return tr("The change may be made only in part: read the device back to check it.");
}

// States of a link closed since are old news.
void Workbench::sessionStateChanged(int linkGeneration, Workbench::LinkState newState, const QString &text)
{
    if (linkGeneration == generation)
        setLinkState(newState, text);
}

void Workbench::setLinkState(LinkState newState, const QString &text)
{
    state = newState;
    emit linkStateChanged(newState, text);
}

void Workbench::takeFrames(const QList<TrafficEntry> &entries, int dropped)
{
    // batchShown is called for every batch that reaches this thread, before any signal is sent.
    tap->batchShown();
    // This is the age of the newest frame in the batch: a frame stamped 300 ms before now gives
    // 300, and an empty batch gives 0.
    const qint64 lateMs = entries.isEmpty() ? 0 : entries.last().passage.time.msecsTo(QDateTime::currentDateTime());
    if (!entries.isEmpty())
        emit framesSeen(entries);
    // This is sent for every batch, empty ones too, so the window learns of dropped frames even
    // when no frame is shown.
    emit trafficBacklog(dropped, lateMs);
}

void Workbench::sessionFinished(TaskRunner::Outcome outcome, const QString &text)
{
    // Hiding and busy are cleared before the signals, so a listener may start the next command
    // from inside them.
    tap->setHidingData(false);
    busy = false;
    // A copy: a listener may start the next command, which replaces it.
    const CommandRequest finished = request;
    emit busyChanged(false);
    emit commandFinished(finished, outcomeOf(outcome), text);
}

QString Workbench::describe(const ConnectionChoice &choice)
{
    switch (choice.kind) {
    case ConnectionChoice::Sim:
        return tr("built-in simulator (simulated devices)");
    case ConnectionChoice::Serial:
        return tr("serial port %1, %2 baud").arg(choice.portName).arg(choice.baudRate);
    case ConnectionChoice::Listen:
        return tr("TCP server on port %1").arg(choice.port);
    default:
        // Every other kind, such as a TCP client, is shown as host:port.
        return QStringLiteral("%1:%2").arg(choice.host).arg(choice.port);
    }
}
