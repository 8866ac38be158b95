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

/// The task service: owns the connection manager and the device registry,
/// runs one task at a time from a 1 ms poll in the thread that created it,
/// feeds it the incoming frames and reports its start, progress and end.
///
/// For each task the service emits, in this order: taskStarted once, in
/// the first poll after addTask(), right after the task has sent its first
/// command (a node in answer mode waits for its first frame instead);
/// sendMessage for each progress text (a relay
/// acknowledgement, an ID found by a scan, an upgrade's progress, ...);
/// taskFinished once, when the task has reached STATE_DONE, STATE_TIMEOUT
/// or STATE_CANCELLED. The task is deleted when control returns to the
/// event loop after taskFinished. A task replaced by addTask() is deleted
/// without taskFinished.
///
/// Frames that arrive while no task runs are dropped here; the host still
/// sees them through KTConnectionManager's signals.
class ZIVAvovada : public QObject
{
    Q_OBJECT
public:
    /// The one service of the process, created on the first call together
    /// with its connection manager and device registry; never destroyed.
    static ZIVAvovada *getInstance();

    /// A service of its own for another connection: it runs the tasks
    /// given to it on `connectionManager` and hands them the devices of
    /// `deviceManager`, one task at a time, independently of the default
    /// service and of any other. Neither is owned; both must outlive the
    /// service. A host that talks to several connections at once (several
    /// stations dialled into one server, say) creates one per connection.
    ZIVAvovada(KTConnectionManager *connectionManager, DeviceManager *deviceManager,
               QObject *parent = nullptr);
    /// Deletes the current task, if any, without finishing it.
    ~ZIVAvovada() override;

    /// Makes the task current, replacing (without finishing) any current
    /// task. The service takes ownership and starts it at the next poll.
    /// Always true.
    virtual bool addTask(BaseTask *t);
    /// The current task, if any, ends cancelled at the next poll. Always true.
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
    /// The poll, every 1 ms: starts a new task, hands it the queued frames in
    /// arrival order and finishes it once its state is final.
    virtual void run();

private:
    ZIVAvovada();
    void startPolling();

    void finishTask();

    static QAtomicPointer<ZIVAvovada> instance;
    static QMutex mutex;

    int taskCounter = 0;
    BaseTask *task = nullptr;
    QTimer pollTimer;
    QList<FrameStruct> frames;
    KTConnectionManager *connectionManager;
    DeviceManager *deviceManager;
};

#endif // PARKLINK_ZIVAVOVADA_H
