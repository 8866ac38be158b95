/*
 * Helpers for load tests. They run a task through the task-service singleton with a time limit and
 * reset that service between tests. They also read the process's memory fields and open-descriptor
 * count from /proc.
 */
#include "loadprobe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "connection/ktconnectionmanager.h"
#include "core/task/basetask.h"
#include "core/task/zivavovada.h"

LoadTaskEnd loadRunTask(BaseTask *task, int limitMs)
{
    ZIVAvovada *service = ZIVAvovada::getInstance();
    LoadTaskEnd end;
    // The lambda writes to the local end by reference. Disconnecting before returning stops a
    // later taskFinished from writing to a dead stack slot.
    const QMetaObject::Connection finished =
        QObject::connect(service, &ZIVAvovada::taskFinished, [&end, task](BaseTask *t) {
            // The service reports other tasks too; only the one passed in is recorded.
            if (t != task)
                return;
            end.finished = true;
            end.state = t->getState();
            end.content = t->getContent();
        });
    service->addTask(task);
    QElapsedTimer clock;
    clock.start();
    while (!end.finished && clock.elapsed() < limitMs)
        QTest::qWait(5);
    if (!end.finished) {
        service->cancelTask();
        // Runs the event loop briefly after cancelling, so the cancellation can take effect before
        // the connection is dropped.
        QTest::qWait(20);
    }
    QObject::disconnect(finished);
    return end;
}

void loadResetService()
{
    ZIVAvovada *service = ZIVAvovada::getInstance();
    service->cancelTask();
    // QTRY_VERIFY polls with the event loop running. On failure it returns from this function, and
    // then the transport is not closed.
    QTRY_VERIFY(service->getTask() == nullptr);
    service->getConnectionManager()->close();
}

qint64 loadStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The number after the colon is taken. For example, "VmRSS:    1234 kB" gives 1234.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int loadOpenDescriptors()
{
    // Each entry of /proc/self/fd is one open descriptor. The System filter keeps links to sockets
    // and pipes in the count.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}
