/*
 * Wraps a Simulator built from a fixed device list, so that the built-in simulator choice gets one
 * wired pseudo-terminal.
 */
#include "embeddedsimulator.h"

namespace {

// Direct nodes of the built-in simulator transmit this often, so that a
// command in answer mode gets its turn quickly.
constexpr int SIM_NODE_HEARTBEAT_MS = 2000;

const char *const SIM_DEVICES[][2] = {
    {"station", "1234"},
    {"node", "0A1B2C@1234"},
    {"node", "0D0E0F"},
    {"dtu", "112233"},
};

DeviceType simKind(const char *name)
{
    const QLatin1String kind(name);
    // Any name other than station or node is taken as a DTU.
    return kind == QLatin1String("station") ? DEVICE_STATION : kind == QLatin1String("node") ? DEVICE_NODE : DEVICE_DTU;
}

} // namespace

EmbeddedSimulator::EmbeddedSimulator()
    : simulator(defaultConfig())
{
}

void EmbeddedSimulator::install()
{
    // Each call of the factory builds a new simulator with its own default config.
    BuiltinSimulator::setFactory([]() { return std::make_unique<EmbeddedSimulator>(); });
}

SimConfig EmbeddedSimulator::defaultConfig()
{
    SimConfig config;
    QString error;
    for (const auto &device : SIM_DEVICES)
        config.addDevice(simKind(device[0]), QLatin1String(device[1]), &error);
    // This matches isWired, which always answers true.
    config.wired = true;
    config.nodeHeartbeatMs = SIM_NODE_HEARTBEAT_MS;
    config.verbosity = 0;
    return config;
}

bool EmbeddedSimulator::start(QString *error)
{
    // Only the pseudo-terminal is opened; no network transport is started here.
    if (simulator.openPty())
        return true;
    *error = simulator.errorString();
    return false;
}

void EmbeddedSimulator::stop()
{
    simulator.stop();
}

QString EmbeddedSimulator::portName() const
{
    return simulator.ptyPath();
}

bool EmbeddedSimulator::isWired() const
{
    return true;
}
