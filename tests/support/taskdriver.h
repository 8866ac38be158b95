#ifndef PARKLINK_TESTS_TASKDRIVER_H
#define PARKLINK_TESTS_TASKDRIVER_H

#include <QByteArray>
#include <QList>

#include <memory>

#include "connection/ktconnectionmanager.h"
#include "core/task/basetask.h"
#include "core/task/tasktimings.h"
#include "faketransport.h"

// Every task created while it exists takes the given waits, by default
// short ones (quick()); the previous record comes back afterwards.
class TimingsScope
{
public:
    explicit TimingsScope(const TaskTimings &timings = quick());
    ~TimingsScope();

    // Resends, time-outs and final waits within a fraction of a second;
    // answer mode still waits long for a node's first frame.
    static TaskTimings quick();

private:
    TaskTimings previous;
};

// Runs one task straight against a transport, the way the task service
// would but without its poll: every frame the transport decodes goes to the
// task at once while the task runs, so a test can play the device step by
// step. Everything written to the transport is kept in `written`.
class TaskDriver
{
public:
    // Takes the transport and opens it (a FakeTransport when none is given;
    // with a null transport the manager stays closed).
    explicit TaskDriver(KTAbstractConnection *transport = new FakeTransport);

    // Takes the task and starts it.
    void start(BaseTask *task);
    // The device sends a frame: `data` under its own header.
    void reply(DeviceType type, const QString &id, unsigned char code, const QByteArray &data);
    // Ends the task as the service does once its state is final.
    void finish();

    FakeTransport *fake() const;
    // The data of a single frame written to a device, for checks that
    // leave the framing to other tests.
    static QByteArray frameData(const QByteArray &frame);
    // A frame as the host writes it: the header in hex with its check byte
    // (last) given as 00, then the data; the check byte is set so that the
    // XOR of the whole frame is 0.
    static QByteArray framed(const char *headerHex, const QByteArray &data);

    QList<QByteArray> written;

private:
    // Released in reverse order: the task before the manager it sends
    // through, the manager before the transport.
    std::unique_ptr<KTAbstractConnection> transport;
    KTConnectionManager manager;
    std::unique_ptr<BaseTask> task;
};

#endif // PARKLINK_TESTS_TASKDRIVER_H
