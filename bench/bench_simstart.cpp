// How long the simulator takes to set up its devices, for growing numbers
// of nodes reached directly and through stations: the time should grow in
// step with the number of devices.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "simulator.h"

namespace {

const int NODES_PER_STATION = 100;

// `nodes` nodes, each reached directly or behind one of nodes / 100 stations.
SimConfig devices(int nodes, bool relayed)
{
    SimConfig config;
    QString error;
    for (int i = 0; relayed && i < nodes / NODES_PER_STATION; ++i)
        config.addDevice(DEVICE_STATION, QString::number(0x1000 + i, 16).toUpper(), &error);
    for (int i = 0; i < nodes; ++i) {
        const QString id = QString::number(0x100000 + i, 16).toUpper();
        const QString station = QString::number(0x1000 + i / NODES_PER_STATION, 16).toUpper();
        config.addDevice(DEVICE_NODE, relayed ? id + QLatin1Char('@') + station : id, &error);
    }
    config.nodeHeartbeatMs = 0;
    config.verbosity = 0;
    return config;
}

double startMs(const SimConfig &config)
{
    QElapsedTimer clock;
    clock.start();
    Simulator simulator(config);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("simulator start (devices created, relays wired)\n");
    for (const bool relayed : {false, true}) {
        for (const int nodes : {10000, 20000, 50000, 100000}) {
            const SimConfig config = devices(nodes, relayed);
            const double ms = startMs(config);
            std::printf("%6d nodes %-22s %8.1f ms   %6.2f us per device\n", nodes,
                        relayed ? "behind 100 each" : "reached directly", ms, ms * 1000.0 / config.devices.size());
        }
    }
    return 0;
}
