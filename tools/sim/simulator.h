#ifndef PARKLINK_SIM_SIMULATOR_H
#define PARKLINK_SIM_SIMULATOR_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "simconfig.h"

class SimEngine;

// Counts over the whole run.
struct SimCounters {
    int framesIn = 0;        // frames received from hosts
    int framesOut = 0;       // frames the devices sent, before faults
    int dropped = 0;
    int corrupted = 0;
};

// Simulated stations, nodes and DTUs behind real transports. Everything runs
// in the thread that creates the simulator, as event-loop callbacks.
//
// A host that embeds the simulator as its loopback device typically does:
//   SimConfig config;
//   config.addDevice(DEVICE_STATION, "1234", &error);
//   Simulator sim(config);
//   sim.listenTcp(0);            // any free port on the bind address
//   ... connect a KTTcpClient to 127.0.0.1:sim.tcpPort() ...
class Simulator : public QObject
{
    Q_OBJECT
public:
    // The configuration must pass SimConfig::validate().
    explicit Simulator(const SimConfig &config, QObject *parent = nullptr);
    ~Simulator() override;

    // Opens every transport the configuration names. False, with
    // errorString(), when one of them cannot be opened; the others are
    // closed again.
    bool start();
    // Each opener returns false and sets errorString() on failure. A port of
    // 0 takes any free port; the getters tell which.
    bool listenTcp(quint16 port);
    bool connectTcp(const QString &host, quint16 port);
    bool bindUdp(quint16 port);
    bool openPty();
    bool listenAppServer(quint16 port);
    // Closes every transport; devices keep their state.
    void stop();

    quint16 tcpPort() const;
    quint16 udpPort() const;
    quint16 appServerPort() const;
    QString ptyPath() const;
    QString errorString() const;

    // The register image of a device as it is now (running time included),
    // found by its current ID; empty for an unknown device.
    QByteArray registers(DeviceType type, const QString &id) const;
    // The last firmware image the device received whole; empty if none.
    QByteArray firmware(DeviceType type, const QString &id) const;
    // Missing or wrong automatic answers to station reports, so far.
    QStringList problems() const;
    SimCounters counters() const;

signals:
    // One line per frame in and out and per event, at the configured verbosity.
    void logLine(const QString &line);
    void problemFound(const QString &text);

private:
    SimEngine *engine;
};

#endif // PARKLINK_SIM_SIMULATOR_H
