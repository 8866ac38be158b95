#ifndef PARKLINK_SIM_SIMCONFIG_H
#define PARKLINK_SIM_SIMCONFIG_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include "core/protocol/protocolparser.h"
#include "simparking.h"

class QHostAddress;

// One simulated device.
struct SimDeviceConfig {
    DeviceType type = DEVICE_STATION;
    QString id;              // 4 hex digits for a station, 6 for a node or a DTU
    QString stationId;       // a node's relaying station; empty: reached directly
    QString serialNumber;    // hex; empty: taken from the ID
    QString appVersion;      // 6 hex digits; empty: the kind's default
    QString bootVersion;     // 6 hex digits; empty: the kind's default
    bool silent = false;     // hears everything, answers nothing
    int heartbeatMs = -1;    // a direct node's own transmissions; -1: the simulator's default, 0: none
    QMap<int, QByteArray> registers; // register contents laid over the defaults, by address
    QList<SimParkingStep> parking;   // a node's scripted space changes
};

// Everything a simulator run needs. Transports given here are opened by
// Simulator::start(); an embedding host may open them one by one instead.
struct SimConfig {
    QList<SimDeviceConfig> devices;

    // Transports; -1 (or empty, or false) leaves one closed.
    QString bindAddress = QStringLiteral("127.0.0.1");
    int tcpListenPort = -1;
    QString tcpConnect;      // HOST:PORT of the host's TCP server
    int udpPort = -1;
    bool pty = false;
    bool wired = false;      // the pty is a cable: stations report and expect answers
    int appServerPort = -1;

    // Faults, applied to every frame the simulator sends.
    double dropRate = 0;
    double corruptRate = 0;
    int delayMs = 0;
    bool split = false;
    quint32 seed = 0;        // 0: a random seed

    // Timing, in milliseconds.
    int nodeHeartbeatMs = 5000;
    int listenWindowMs = 1000;   // a direct node listens this long after it transmits; 0: always
    int reportPeriodMs = 30000;  // station heartbeat and time request; 0: none
    int answerTimeoutMs = 3000;  // for the host's automatic answers
    int upgradeRetryMs = 1000;   // a device re-asks for a firmware packet after this
    int upgradeRetries = 60;     // and gives up after this many unanswered requests
    int reconnectMs = 1000;      // a dialling station retries after this

    int verbosity = 1;           // 0 problems only, 1 a line per frame, 2 with bytes, 3 with the decoded text

    // "1234" adds a station, "0A1B2C" a direct node, "0A1B2C@1234" a node
    // behind station 1234. False with a message for a malformed device entry.
    bool addDevice(DeviceType type, const QString &entry, QString *error);
    // Merges a JSON document (see the simulator's --help) into this config.
    bool loadJson(const QByteArray &json, QString *error);
    bool loadFile(const QString &path, QString *error);
    // A message for the first inconsistency (duplicate IDs, a node behind an
    // unknown station, a value out of range), or an empty string.
    QString validate() const;
};

// The address a listening transport binds to: dotted-decimal IPv4 (leading
// zeros are decimal) or IPv6 text. False for anything else.
bool simBindAddress(const QString &text, QHostAddress *address);

#endif // PARKLINK_SIM_SIMCONFIG_H
