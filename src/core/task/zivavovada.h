#ifndef PARKLINK_ZIVAVOVADA_H
#define PARKLINK_ZIVAVOVADA_H

/// \file
/// The task service, the library's entry point for a host.

#include <QAtomicPointer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <parklink/core/protocol/protocolparser.h>

class BaseTask;
class DeviceManager;
class KTConnectionManager;

/// The task service: owns (or, when built for a connection of the host's,
/// uses) a connection manager and a device registry, runs one task at a
/// time in the thread that created it, feeds it the incoming frames and
/// reports its start, progress and end.
///
/// The service does its work from the event loop, when there is some: a
/// task was added or cancelled, a frame came in, or a task's resend or
/// wait ran out. With nothing to do it costs nothing.
///
/// For each task the service emits, in this order: taskStarted once, in
/// the event-loop turn after addTask() (never inside it), right after the
/// task has sent its first command (a node in answer mode waits for its
/// first frame instead); sendMessage for each progress text (a relay
/// acknowledgement, an ID found by a scan, an upgrade's progress, ...), the
/// first one in the same turn as taskStarted when the task's start set one;
/// taskFinished once, when the task has reached a final state (STATE_DONE,
/// STATE_TIMEOUT, STATE_CANCELLED or STATE_FAILED). The task is deleted
/// when control returns to the event loop after taskFinished. A task
/// replaced by addTask() is deleted without taskFinished.
///
/// Frames that arrive while no task runs are dropped here, and so are those
/// left unread when a task ends; the host still sees them through
/// KTConnectionManager's signals.
class ZIVAvovada : public QObject
{
    Q_OBJECT
public:
    /// The one service of the process, created on the first call together
    /// with its connection manager and device registry; never destroyed.
    static ZIVAvovada *getInstance();

    /// A service of its own for a connection of the host's: it runs the
    /// tasks given to it on `connectionManager`, one at a time, and reports
    /// them exactly as the default service does, independently of the
    /// default service and of any other. `deviceManager` is the registry
    /// that getDeviceManager() hands out; services may share one. Neither
    /// is owned; both must outlive the service, which must live in their
    /// thread. Destroying the service deletes its current task unfinished.
    ///
    /// A host that talks to several connections at once (several stations
    /// dialled into one server, say) creates one service per connection
    /// and adds each task to the service of the connection it must use.
    ZIVAvovada(KTConnectionManager *connectionManager, DeviceManager *deviceManager,
               QObject *parent = nullptr);
    /// Deletes the current task, if any, without finishing it.
    ~ZIVAvovada() override;

    /// Makes the task current, replacing (without finishing) any current
    /// task. The service takes ownership and starts it in the next
    /// event-loop turn.
    /// Always true.
    virtual bool addTask(BaseTask *t);
    /// The current task, if any, ends cancelled in the next event-loop
    /// turn. Always true.
    virtual bool cancelTask();

    /// Emits sendMessage with the current task's pending progress text, if any.
    void processMessage();

    /// The current task, or nullptr.
    BaseTask *getTask() const;
    /// The connection manager that carries every task's frames.
    KTConnectionManager *getConnectionManager() const;
    /// The registry that hands out the devices to build tasks for.
    DeviceManager *getDeviceManager() const;

signals:
    /// Task `t` has started; its getInitMsg() says what it does.
    void taskStarted(BaseTask *t);
    /// Task `t` has ended: getState() and getContent() tell how. `t` stays
    /// valid until control returns to the event loop; a new task may be added
    /// from here.
    void taskFinished(BaseTask *t);
    /// A progress text of task `t`.
    void sendMessage(BaseTask *t, const QString &message);

public slots:
    /// Queues a received frame for the current task; connected to KTConnectionManager::sigFrameCome.
    void recvFrame(ConnectionType type, const QString &key, const FrameStruct &frame);
    /// The service's work, done whenever there is some: starts a new task,
    /// hands it the queued frames in arrival order, reports its progress
    /// and finishes it once its state is final. Calling it without cause
    /// is harmless.
    virtual void run();

private:
    ZIVAvovada();
    void listen();
    void wake();

    void finishTask();

    static QAtomicPointer<ZIVAvovada> instance;
    static QMutex mutex;

    int taskCounter = 0;
    BaseTask *task = nullptr;
    QTimer wakeTimer; ///< Single-shot, 0 ms: the next turn of the event loop runs run().
    QList<FrameStruct> frames;
    KTConnectionManager *connectionManager;
    DeviceManager *deviceManager;
};

#endif // PARKLINK_ZIVAVOVADA_H
