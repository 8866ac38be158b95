/*
 * Declares the engine that owns the simulated devices and the host links and serves as their
 * SimBus. Callers construct it from a SimConfig and open transports with the listen, connect, bind
 * and open calls. They then read the public fields: error after a failed call, the ports actually
 * bound, the pty path, the problems and the traffic counters. Links report through deliver, sent,
 * fault, linkUp and removeLink, and logLine and problemFound carry output to the user.
 */
#ifndef PARKLINK_SIM_SIMENGINE_H
#define PARKLINK_SIM_SIMENGINE_H

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QStringList>

#include "simdevice.h"
#include "simframetext.h"
#include "simulator.h"

class QHostAddress;
class QTcpServer;
class SimLink;
struct HostFrame;

// The devices, the transports and the traffic between them.
class SimEngine : public QObject, public SimBus
{
    Q_OBJECT
public:
    enum Fault { FAULT_DROP, FAULT_CORRUPT };

    explicit SimEngine(const SimConfig &config);

    const SimConfig &config() const override { return settings; }
    void transmit(SimDevice *from, const QByteArray &frame, SimLink *via) override;
    QList<SimLink *> linksReaching(const SimDevice *device) const override;
    void log(int level, const QString &text) override;
    void problem(const QString &text) override;
    QRandomGenerator &random() override { return generator; }

    bool listenTcp(quint16 port, bool appServer);
    bool connectTcp(const QString &host, quint16 port);
    bool bindUdp(quint16 port);
    bool openPty();
    void stop();

    // Traffic reported by the links.
    void deliver(SimLink *link, const HostFrame &frame);
    void sent(SimLink *link, const QByteArray &frame);
    void fault(SimLink *link, Fault fault);
    void removeLink(SimLink *link);
    void linkUp(SimLink *link);

    SimDevice *find(DeviceType type, const QString &id) const;

    // Written by a failed open and not cleared by a later success.
    QString error;
    // These ports stay 0 until the matching transport is open.
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    quint16 appServerPort = 0;
    QString ptyPath;
    // Every problem reported during the run, in order.
    QStringList problems;
    SimCounters counters;

signals:
    void logLine(const QString &line);
    void problemFound(const QString &text);

private:
    void createDevices();
    void addLink(SimLink *link);
    void serverMode(SimLink *link, const HostFrame &frame);
    bool bindAddress(QHostAddress *address);
    void logFrame(const SimLink *link, const QByteArray &frame, bool fromHost);

    SimConfig settings;
    QRandomGenerator generator;
    QList<SimDevice *> devices;
    QList<SimLink *> links;
    QList<QTcpServer *> servers;
    SimFrameText frameText;
};

#endif // PARKLINK_SIM_SIMENGINE_H
