#ifndef PARKLINK_BENCH_BENCHSERVICE_H
#define PARKLINK_BENCH_BENCHSERVICE_H

// What the benchmarks of the task service share: the simulated devices,
// attaching a transport, running a task to its end, a firmware image, and
// the order statistics of a set of timings.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include "connection/ktconnectionmanager.h"
#include "core/device/devicemanager.h"
#include "core/task/basetask.h"
#include "core/task/upgradetask.h"
#include "core/task/zivavovada.h"
#include "simconfig.h"

namespace bench {

const int TASK_LIMIT_MS = 600000;

// Runs the event loop until `condition` holds or the time is over. The
// loop sleeps between events, as the window's own does: a loop of
// processEvents() calls would spin and count as the window's CPU.
inline bool waitFor(const std::function<bool()> &condition, int limitMs)
{
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&]() {
        if (condition() || clock.elapsed() >= limitMs)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    return condition();
}

inline ZIVAvovada *service()
{
    return ZIVAvovada::getInstance();
}

// Station 1234 and DTU 112233, reached directly; nothing reports on its own.
inline SimConfig quietDevices()
{
    SimConfig config;
    QString error;
    config.addDevice(DEVICE_STATION, QStringLiteral("1234"), &error);
    config.addDevice(DEVICE_DTU, QStringLiteral("112233"), &error);
    config.reportPeriodMs = 0;
    config.nodeHeartbeatMs = 0;
    config.verbosity = 0;
    config.seed = 3;
    return config;
}

// Makes the transport the service's own; the previous one is closed.
inline bool attach(KTAbstractConnection *transport)
{
    KTConnectionManager *manager = service()->getConnectionManager();
    manager->close();
    manager->setConn(transport);
    return manager->open();
}

// Runs the task through the service and returns its final state, or -1
// when it did not end in time.
inline int runTask(BaseTask *task, int limitMs = TASK_LIMIT_MS)
{
    int state = -1;
    QEventLoop loop;
    const QMetaObject::Connection finished =
        QObject::connect(service(), &ZIVAvovada::taskFinished, &loop, [&](BaseTask *t) {
            if (t != task)
                return;
            state = t->getState();
            loop.quit();
        });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    service()->addTask(task);
    loop.exec();
    QObject::disconnect(finished);
    if (state < 0)
        service()->cancelTask();
    return state;
}

inline QByteArray firmwareImage(int size)
{
    QRandomGenerator random(11);
    QByteArray image(size, '\0');
    for (char &byte : image)
        byte = char(random.bounded(256));
    return image;
}

inline QList<QByteArray> firmwarePackets(const QByteArray &image)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(image);
    file.seek(0);
    return UpgradeTask::parseFirmware(&file);
}

// The value below which the given share of the timings lie.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(share * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Task start and end lines would be written for every task run.
inline void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("parklink.*.info=false"));
}

} // namespace bench

#endif // PARKLINK_BENCH_BENCHSERVICE_H
