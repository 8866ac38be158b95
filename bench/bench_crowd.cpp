// The library's TCP server under a crowd of reporting stations while tasks
// read one of them back to back: how long the tasks take, how many reports
// the server works off, and whether its memory stays flat.

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <vector>

#include "benchservice.h"
#include "connection/kttcpserver.h"
#include "core/task/readtask.h"
#include "simulator.h"
#include "../tests/support/simfixture.h"
#include "../tests/support/freeport.h"

namespace {

const int STATIONS = 200;
const int REPORT_PERIOD_MS = 100;
const int LOAD_MS = 30000;
// The peak is sampled once after 10 s and again at the end, so growth after warm-up shows as a
// difference between the two.
const int FIRST_MEMORY_MS = 10000;
const int CONNECT_LIMIT_MS = 60000;

// The peak resident size of this process so far, in KiB.
qint64 peakResidentKb()
{
    // Linux-only source. Returns -1 if the file cannot be read or has no VmHWM line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::quietLogs();
    KTConnectionManager *manager = bench::service()->getConnectionManager();
    auto *server = new KTTcpServer;
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(freePort());
    if (!bench::attach(server))
        return 1;
    // Keyed by connection key, so a station that reconnects is not counted twice toward STATIONS.
    QSet<QString> connected;
    int reports = 0;
    QObject::connect(manager, &KTConnectionManager::sigConnectionCome,
                     [&connected](ConnectionType, const QString &key) { connected.insert(key); });
    QObject::connect(manager, &KTConnectionManager::sigFrameCome,
                     [&reports](ConnectionType, const QString &, const FrameStruct &frame) {
                         // Only long-format frames with codes 0x10 to 0x12 count. The bool adds as
                         // 0 or 1.
                         reports += frame.longFormat && frame.code >= 0x10 && frame.code <= 0x12;
                     });

    Simulator simulator(simCrowdConfig(STATIONS, quint16(server->getPort()), REPORT_PERIOD_MS));
    if (!simulator.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    if (!bench::waitFor([&connected] { return connected.size() == STATIONS; }, CONNECT_LIMIT_MS)) {
        std::fprintf(stderr, "only %d of %d stations connected\n", int(connected.size()), STATIONS);
        return 1;
    }

    // The middle station (id for index 100 of 200) is the one read back to back.
    Device *target = bench::service()->getDeviceManager()->getStation(simCrowdStationId(STATIONS / 2));
    std::vector<double> taskMs;
    int timedOut = 0;
    qint64 peakAtFirstMark = -1;
    // Reports that arrived while the stations were still connecting are left out of the rate.
    const int reportsBefore = reports;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < LOAD_MS) {
        QElapsedTimer task;
        task.start();
        // Each pass times one fresh ReadTask. A task that does not end done counts as not done and
        // adds no duration.
        const int state = bench::runTask(new ReadTask(target));
        if (state == STATE_DONE)
            taskMs.push_back(double(task.nsecsElapsed()) / 1e6);
        else
            ++timedOut;
        if (peakAtFirstMark < 0 && clock.elapsed() >= FIRST_MEMORY_MS)
            peakAtFirstMark = peakResidentKb();
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    const qint64 peakAtEnd = peakResidentKb();
    const int problems = int(simulator.problems().size());
    simulator.stop();

    std::printf("%d stations reporting every %d ms, parameter reads of one of them for %.0f s\n", STATIONS,
                REPORT_PERIOD_MS, seconds);
    std::printf("%-36s %6zu done, %d not done\n", "reads", taskMs.size(), timedOut);
    std::printf("%-36s median %7.1f ms   p95 %7.1f ms   max %7.1f ms\n", "read duration",
                bench::percentile(taskMs, 0.5), bench::percentile(taskMs, 0.95), bench::percentile(taskMs, 1.0));
    // The sent rate assumes two reports per station each period: 200 × 2 × 1000 / 100 = 4000 per
    // second.
    std::printf("%-36s %7.0f per s (%d sent per s)\n", "reports received", (reports - reportsBefore) / seconds,
                STATIONS * 2 * 1000 / REPORT_PERIOD_MS);
    std::printf("%-36s %d (answers the stations missed for %d ms or found wrong)\n", "station problems", problems,
                SimConfig().answerTimeoutMs);
    std::printf("%-36s %lld KiB at %d s, %lld KiB at %.0f s\n", "peak resident size", peakAtFirstMark,
                FIRST_MEMORY_MS / 1000, peakAtEnd, seconds);
    return 0;
}
