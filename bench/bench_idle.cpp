// What the task service costs while it has nothing to do: process CPU time
// over a stretch of an idle event loop, without the service and then with
// it, scaled to a minute. The service only works when a task, a frame or a
// task's timer calls for it, so the two should be alike.

#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

#include "benchservice.h"

namespace {

const int BASELINE_MS = 5000;
const int MEASURE_MS = 10000;
const double AIM_EXTRA_PERCENT = 0.1;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds per minute of wall time while the event loop idles.
double idleCostPerMinute(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpuBefore = processCpuSeconds();
    wall.start();
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    return cpu * 60000.0 / double(wall.elapsed());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double without = idleCostPerMinute(BASELINE_MS);
    bench::service();
    const double with = idleCostPerMinute(MEASURE_MS);
    std::printf("idle cost, no task (measured over %d s and %d s, scaled to a minute)\n", BASELINE_MS / 1000,
                MEASURE_MS / 1000);
    std::printf("%-36s %7.3f CPU s/min  %5.2f %% of one core\n", "event loop alone", without, without / 0.6);
    std::printf("%-36s %7.3f CPU s/min  %5.2f %% of one core\n", "with the task service", with, with / 0.6);
    std::printf("aim: the service adds under %.1f %% of one core: %s\n", AIM_EXTRA_PERCENT,
                (with - without) / 0.6 < AIM_EXTRA_PERCENT ? "met" : "MISSED");
    return 0;
}
