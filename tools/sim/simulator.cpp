/*
 * Forwards the public simulator API to one SimEngine it owns; openers, getters and device lookups
 * are thin calls into it. start opens every transport the configuration names and stops the engine
 * again if one fails. Engine log lines and problems are re-emitted as the simulator's own signals.
 */
#include "simulator.h"

#include "simengine.h"

Simulator::Simulator(const SimConfig &config, QObject *parent)
    : QObject(parent), engine(new SimEngine(config))
{
    // With the simulator as its parent, the engine is deleted with this object, so the defaulted
    // destructor needs no delete.
    engine->setParent(this);
    connect(engine, &SimEngine::logLine, this, &Simulator::logLine);
    connect(engine, &SimEngine::problemFound, this, &Simulator::problemFound);
}

Simulator::~Simulator() = default;

bool Simulator::start()
{
    const SimConfig &config = engine->config();
    const QString host = config.tcpConnect.section(QLatin1Char(':'), 0, -2);
    const quint16 dialPort = quint16(config.tcpConnect.section(QLatin1Char(':'), -1).toUInt());
    // A negative configured port skips that transport; the && chain opens transports in this order
    // and stops at the first failure.
    const bool ok = (config.tcpListenPort < 0 || listenTcp(quint16(config.tcpListenPort)))
        && (config.appServerPort < 0 || listenAppServer(quint16(config.appServerPort)))
        && (config.udpPort < 0 || bindUdp(quint16(config.udpPort)))
        && (!config.pty || openPty())
        && (config.tcpConnect.isEmpty() || connectTcp(host, dialPort));
    // Closes whatever opened before the failing transport.
    if (!ok)
        engine->stop();
    return ok;
}

bool Simulator::listenTcp(quint16 port)
{
    return engine->listenTcp(port, false);
}

bool Simulator::connectTcp(const QString &host, quint16 port)
{
    return engine->connectTcp(host, port);
}

bool Simulator::bindUdp(quint16 port)
{
    return engine->bindUdp(port);
}

bool Simulator::openPty()
{
    return engine->openPty();
}

// The same engine call as listenTcp, with the flag set to true for the app-server mode.
bool Simulator::listenAppServer(quint16 port)
{
    return engine->listenTcp(port, true);
}

void Simulator::stop()
{
    engine->stop();
}

quint16 Simulator::tcpPort() const
{
    return engine->tcpPort;
}

quint16 Simulator::udpPort() const
{
    return engine->udpPort;
}

quint16 Simulator::appServerPort() const
{
    return engine->appServerPort;
}

QString Simulator::ptyPath() const
{
    return engine->ptyPath;
}

QString Simulator::errorString() const
{
    return engine->error;
}

QByteArray Simulator::registers(DeviceType type, const QString &id) const
{
    SimDevice *device = engine->find(type, id);
    return device ? device->registers() : QByteArray();
}

QByteArray Simulator::firmware(DeviceType type, const QString &id) const
{
    SimDevice *device = engine->find(type, id);
    return device ? device->firmware() : QByteArray();
}

QStringList Simulator::problems() const
{
    return engine->problems;
}

SimCounters Simulator::counters() const
{
    return engine->counters;
}
