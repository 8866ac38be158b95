#ifndef PARKLINK_HOST_BUILTINSIMULATOR_H
#define PARKLINK_HOST_BUILTINSIMULATOR_H

#include <QString>

#include <functional>
#include <memory>

// The devices a host talks to when no connection is chosen, behind a
// pseudo-terminal. The host layer knows only this interface, so that a
// program without a simulator (the gateway) carries none: a program that
// offers one installs the simulator's factory (EmbeddedSimulator::install)
// before it opens a link.
class BuiltinSimulator
{
public:
    using Factory = std::function<std::unique_ptr<BuiltinSimulator>()>;

    virtual ~BuiltinSimulator() = default;

    // Opens the pseudo-terminal; false with the reason in *error.
    virtual bool start(QString *error) = 0;
    virtual void stop() = 0;
    // The serial port a host opens, and whether the devices behind it
    // answer as on a wired line.
    virtual QString portName() const = 0;
    virtual bool isWired() const = 0;

    static void setFactory(Factory factory);
    // A new simulator, or nullptr when the program installed no factory.
    static std::unique_ptr<BuiltinSimulator> create();
};

#endif // PARKLINK_HOST_BUILTINSIMULATOR_H
