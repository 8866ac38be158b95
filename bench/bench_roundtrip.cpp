// Task round trip through the service: from the reply arriving on the
// socket to taskFinished, and from addTask to taskFinished, over many
// parameter reads of a simulated station on 127.0.0.1.

#include <QElapsedTimer>

#include <cstdio>
#include <vector>

#include "benchservice.h"
#include "connection/kttcpclient.h"
#include "core/task/readtask.h"
#include "simulator.h"

namespace {

// The reads run one after another, each finished before the next is added.
const int READS = 1000;
// Checked against the median from reply to taskFinished, not against the whole round trip.
const double AIM_MEDIAN_MS = 0.3;

void report(const char *name, const std::vector<double> &ms)
{
    std::printf("%-36s median %6.3f ms   p99 %6.3f ms   max %7.3f ms\n", name, bench::percentile(ms, 0.5),
                bench::percentile(ms, 0.99), bench::percentile(ms, 1.0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::quietLogs();
    Simulator simulator(bench::quietDevices());
    auto *client = new KTTcpClient;
    if (!simulator.listenTcp(0)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(simulator.tcpPort());
    // Without a connection to the simulator the benchmark exits with 1.
    if (!bench::attach(client))
        return 1;
    Device *station = bench::service()->getDeviceManager()->getStation(QStringLiteral("1234"));

    // The reply is the only frame that comes while a read runs.
    QElapsedTimer clock;
    clock.start();
    qint64 replyAt = 0;
    QObject::connect(bench::service()->getConnectionManager(), &KTConnectionManager::sigFrameCome,
                     [&] { replyAt = clock.nsecsElapsed(); });
    qint64 finishedAt = 0;
    QObject::connect(bench::service(), &ZIVAvovada::taskFinished, [&] { finishedAt = clock.nsecsElapsed(); });

    std::vector<double> afterReply;
    std::vector<double> whole;
    for (int i = 0; i < READS; ++i) {
        // Taken before the task is built, so `whole` also covers building and queueing it.
        const qint64 addedAt = clock.nsecsElapsed();
        // runTask returns only after the read ends, so replyAt and finishedAt belong to this read.
        if (bench::runTask(new ReadTask(station)) != STATE_DONE) {
            std::fprintf(stderr, "read %d did not complete\n", i);
            return 1;
        }
        // Nanoseconds to milliseconds. For example, 250000 ns becomes 0.25 ms.
        afterReply.push_back(double(finishedAt - replyAt) / 1e6);
        whole.push_back(double(finishedAt - addedAt) / 1e6);
    }

    std::printf("task round trip, %d parameter reads of a station over TCP on 127.0.0.1\n", READS);
    report("reply on the socket to taskFinished", afterReply);
    report("addTask to taskFinished", whole);
    std::printf("aim: median under %.1f ms from the reply: %s\n", AIM_MEDIAN_MS,
                bench::percentile(afterReply, 0.5) < AIM_MEDIAN_MS ? "met" : "MISSED");
    bench::service()->getConnectionManager()->close();
    return 0;
}
