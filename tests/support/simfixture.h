#ifndef PARKLINK_TESTS_SIMFIXTURE_H
#define PARKLINK_TESTS_SIMFIXTURE_H

#include "simconfig.h"

// The simulated devices the simulator suites and benches talk to: stations 1234 and
// 4321, node 0A1B2C behind station 1234, the direct node 0D0E0F and the DTU
// 112233. Nothing transmits on its own and nothing is logged; a suite turns
// on what it needs.
inline SimConfig simFixtureConfig()
{
    SimConfig config;
    QString error;
    config.addDevice(DEVICE_STATION, QStringLiteral("1234"), &error);
    config.addDevice(DEVICE_STATION, QStringLiteral("4321"), &error);
    config.addDevice(DEVICE_NODE, QStringLiteral("0A1B2C@1234"), &error);
    config.addDevice(DEVICE_NODE, QStringLiteral("0D0E0F"), &error);
    config.addDevice(DEVICE_DTU, QStringLiteral("112233"), &error);
    config.nodeHeartbeatMs = 0;
    config.reportPeriodMs = 0;
    config.verbosity = 0;
    config.seed = 5;
    return config;
}

// Station `index` of a crowd: 1000, 1001, ... in hex.
inline QString simCrowdStationId(int index)
{
    return QStringLiteral("%1").arg(0x1000 + index, 4, 16, QLatin1Char('0')).toUpper();
}

// `stations` stations that dial the host's TCP server on `serverPort` and
// report every `reportPeriodMs`; nothing else transmits, nothing is logged.
inline SimConfig simCrowdConfig(int stations, quint16 serverPort, int reportPeriodMs)
{
    SimConfig config;
    QString error;
    for (int i = 0; i < stations; ++i)
        config.addDevice(DEVICE_STATION, simCrowdStationId(i), &error);
    config.tcpConnect = QStringLiteral("127.0.0.1:%1").arg(serverPort);
    config.reportPeriodMs = reportPeriodMs;
    config.nodeHeartbeatMs = 0;
    config.verbosity = 0;
    config.seed = 10;
    return config;
}

#endif // PARKLINK_TESTS_SIMFIXTURE_H
