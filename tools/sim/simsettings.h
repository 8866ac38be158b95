#ifndef PARKLINK_SIM_SIMSETTINGS_H
#define PARKLINK_SIM_SIMSETTINGS_H

#include "simconfig.h"

// The settings a configuration file and the command line share: the key in
// the file, the option on the command line (null: file only), the member.

struct SimIntSetting {
    const char *key;
    const char *flag;
    int SimConfig::*member;
    int min;
    int max;
};

const SimIntSetting SIM_INT_SETTINGS[] = {
    // A port of -1 leaves that transport closed.
    {"tcpListen", "tcp-listen", &SimConfig::tcpListenPort, -1, 65535},
    {"udp", "udp", &SimConfig::udpPort, -1, 65535},
    {"appServer", "app-server", &SimConfig::appServerPort, -1, 65535},
    {"delayMs", "delay", &SimConfig::delayMs, 0, 600000},
    {"nodeHeartbeatMs", "node-heartbeat", &SimConfig::nodeHeartbeatMs, 0, 86400000},
    {"listenWindowMs", "listen-window", &SimConfig::listenWindowMs, 0, 600000},
    {"reportPeriodMs", "report-period", &SimConfig::reportPeriodMs, 0, 86400000},
    {"answerTimeoutMs", "answer-timeout", &SimConfig::answerTimeoutMs, 1, 600000},
    {"upgradeRetryMs", "upgrade-retry", &SimConfig::upgradeRetryMs, 1, 600000},
    {"upgradeRetries", nullptr, &SimConfig::upgradeRetries, 1, 100000},
    {"reconnectMs", nullptr, &SimConfig::reconnectMs, 1, 600000},
    {"verbosity", "verbosity", &SimConfig::verbosity, 0, 3},
};

struct SimRateSetting {
    const char *key;
    double SimConfig::*member;
};

// Probabilities from 0 to 1; the option has the key's name.
const SimRateSetting SIM_RATE_SETTINGS[] = {
    {"drop", &SimConfig::dropRate},
    {"corrupt", &SimConfig::corruptRate},
};

#endif // PARKLINK_SIM_SIMSETTINGS_H
