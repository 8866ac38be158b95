/*
 * TimingsScope swaps the process-wide task timing defaults for its lifetime and restores the
 * earlier ones when destroyed. TaskDriver wires a KTConnectionManager to one transport. Every
 * write the manager reports is appended to written, and each decoded frame goes straight to the
 * current task while that task is running. A test builds the driver, calls start with a task,
 * feeds device frames through reply, and calls finish.
 */
#include "taskdriver.h"

#include "core/common/helper.h"

TimingsScope::TimingsScope(const TaskTimings &timings)
    : previous(TaskTimings::defaults())
{
    TaskTimings::setDefaults(timings);
}

TimingsScope::~TimingsScope()
{
    TaskTimings::setDefaults(previous);
}

TaskTimings TimingsScope::quick()
{
    TaskTimings timings;
    timings.resendInterval = 40;
    timings.answerModeWait = 60000;
    timings.answerModeEnd = 100;
    timings.nodeListSilence = 100;
    timings.packetResendInterval = 40;
    timings.finalWait = 80;
    timings.firstRequestWait = 40;
    timings.nextRequestWait = 40;
    return timings;
}

TaskDriver::TaskDriver(KTAbstractConnection *transport)
    : transport(transport)
{
    QObject::connect(&manager, &KTConnectionManager::sigDataSent, &manager,
                     [this](ConnectionType, const QString &, const QByteArray &data) {
                         written.append(data);
                     });
    QObject::connect(&manager, &KTConnectionManager::sigFrameCome, &manager,
                     [this](ConnectionType, const QString &, FrameStruct frame) {
                         // Frames that arrive before start, or after the task's state has left
                         // STATE_RUNNING, are dropped.
                         if (task && task->getState() == STATE_RUNNING)
                             task->process(frame);
                     });
    if (transport) {
        // The manager is given the transport before open, so it opens this transport.
        manager.setConn(transport);
        manager.open();
    }
}

void TaskDriver::start(BaseTask *t)
{
    task.reset(t);
    task->setConnectionManager(&manager);
    task->init();
}

void TaskDriver::reply(DeviceType type, const QString &id, unsigned char code,
                       const QByteArray &data)
{
    // qobject_cast gives null for a transport that is not a FakeTransport; reply relies on having
    // one.
    fake()->receive(FakeTransport::deviceFrame(type, id, code, data));
}

void TaskDriver::finish()
{
    task->finish();
}

FakeTransport *TaskDriver::fake() const
{
    return qobject_cast<FakeTransport *>(transport.get());
}

QByteArray TaskDriver::frameData(const QByteArray &frame)
{
    // Frames to a node have the short header; to a station or a DTU the
    // long one.
    const bool toNode = frame.startsWith(QByteArray::fromHex("AAAA"));
    // For example, a 12-byte frame starting AAAA keeps its last 4 bytes, while any other 12-byte
    // frame keeps its last 3.
    return frame.mid(toNode ? 8 : 9);
}

QByteArray TaskDriver::framed(const char *headerHex, const QByteArray &data)
{
    const QByteArray header = QByteArray::fromHex(headerHex);
    QByteArray frame = header + data;
    // The header's last byte is overwritten only after xorCheck has read the whole frame with that
    // byte still as given in hex.
    frame[header.size() - 1] = static_cast<char>(Helper::xorCheck(frame));
    return frame;
}
