#include "core/task/zivavovada.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include "connection/ktconnectionmanager.h"
#include "core/device/devicemanager.h"
#include "core/task/basetask.h"

namespace {
Q_LOGGING_CATEGORY(lcZIVAvovada, "parklink.task.zivavovada", QtInfoMsg)
} // namespace

QAtomicPointer<ZIVAvovada> ZIVAvovada::instance;
QMutex ZIVAvovada::mutex;

ZIVAvovada *ZIVAvovada::getInstance()
{
    // The unlocked first look must see a fully built service, hence the
    // acquire/release pair.
    ZIVAvovada *service = instance.loadAcquire();
    if (service == nullptr) {
        QMutexLocker locker(&mutex);
        service = instance.loadRelaxed();
        if (service == nullptr) {
            service = new ZIVAvovada();
            instance.storeRelease(service);
        }
    }
    return service;
}

ZIVAvovada::ZIVAvovada()
    : connectionManager(new KTConnectionManager(nullptr))
    , deviceManager(new DeviceManager())
{
    listen();
}

ZIVAvovada::ZIVAvovada(KTConnectionManager *connectionManager, DeviceManager *deviceManager,
                       QObject *parent)
    : QObject(parent)
    , connectionManager(connectionManager)
    , deviceManager(deviceManager)
{
    Q_ASSERT(connectionManager != nullptr);
    Q_ASSERT(deviceManager != nullptr);
    listen();
}

ZIVAvovada::~ZIVAvovada()
{
    delete task;
}

void ZIVAvovada::listen()
{
    qRegisterMetaType<BaseTask *>("BaseTask");
    connect(connectionManager, &KTConnectionManager::sigFrameCome, this, &ZIVAvovada::recvFrame);
    wakeTimer.setSingleShot(true);
    wakeTimer.setInterval(0);
    connect(&wakeTimer, &QTimer::timeout, this, &ZIVAvovada::run);
}

// Runs the service once the event loop gets back to it: never inside the
// caller's own turn, and once for any number of wake-ups before that.
void ZIVAvovada::wake()
{
    if (!wakeTimer.isActive())
        wakeTimer.start();
}

bool ZIVAvovada::addTask(BaseTask *t)
{
    if (task != nullptr) {
        qCInfo(lcZIVAvovada).noquote() << QStringLiteral("取消旧任务<%1>").arg(taskCounter);
        // Silences its timers until the deferred deletion comes; it is
        // no longer ours to report.
        task->setReportHandler(nullptr);
        task->cancel();
        task->deleteLater();
    }
    taskCounter += 1;
    qCInfo(lcZIVAvovada).noquote() << QStringLiteral("创建新任务<%1>").arg(taskCounter);
    t->setConnectionManager(connectionManager);
    t->setReportHandler([this] { wake(); });
    task = t;
    wake();
    return true;
}

bool ZIVAvovada::cancelTask()
{
    if (task != nullptr)
        task->cancel();
    return true;
}

void ZIVAvovada::processMessage()
{
    if (task == nullptr || task->getMessage().isEmpty())
        return;
    BaseTask *current = task;
    const QString text = current->getMessage();
    current->clearMessage();
    emit sendMessage(current, text);
}

BaseTask *ZIVAvovada::getTask() const
{
    return task;
}

KTConnectionManager *ZIVAvovada::getConnectionManager() const
{
    return connectionManager;
}

DeviceManager *ZIVAvovada::getDeviceManager() const
{
    return deviceManager;
}

void ZIVAvovada::recvFrame(ConnectionType type, const QString &key, const FrameStruct &frame)
{
    Q_UNUSED(type)
    Q_UNUSED(key)
    // No task, nobody to hear it: the host still sees the frame through the
    // connection manager.
    if (task == nullptr)
        return;
    frames.append(frame);
    wake();
}

void ZIVAvovada::run()
{
    if (task == nullptr) {
        frames.clear();
        return;
    }
    if (task->getState() == STATE_NEW) {
        qCInfo(lcZIVAvovada).noquote() << QStringLiteral("任务<%1> 初始化").arg(taskCounter);
        task->init();
        emit taskStarted(task);
    }
    auto running = [this] { return task != nullptr && task->getState() == STATE_RUNNING; };
    if (running())
        processMessage();
    // Every frame queued before this turn is worked off now, oldest first;
    // frames that come in meanwhile wait for the next one. A crowd of
    // stations reports faster than once a millisecond, and one frame a turn
    // would let the queue grow without end and bury the task's reply in it.
    // A frame taken when the task is no longer running is dropped.
    for (int queued = frames.size(), taken = 0; taken < queued && (taken == 0 || running()); ++taken) {
        FrameStruct frame = frames.takeFirst();
        if (running()) {
            task->process(frame);
            processMessage();
        }
    }
    if (task != nullptr && task->getState() >= STATE_DONE)
        finishTask();
}

void ZIVAvovada::finishTask()
{
    qCInfo(lcZIVAvovada).noquote() << QStringLiteral("任务<%1> 结束").arg(taskCounter);
    // Detached first, so that a task added from a taskFinished handler
    // becomes current instead of being deleted with this one.
    BaseTask *done = task;
    task = nullptr;
    done->setReportHandler(nullptr);
    // What came in for the ended task is not for the next one.
    frames.clear();
    done->finish();
    emit taskFinished(done);
    done->deleteLater();
}
