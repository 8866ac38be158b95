#ifndef PARKLINK_SIM_EMBEDDEDSIMULATOR_H
#define PARKLINK_SIM_EMBEDDEDSIMULATOR_H

#include "builtinsimulator.h"
#include "simconfig.h"
#include "simulator.h"

// The built-in simulator of the command line and the desktop tool: a
// station 1234 with node 0A1B2C behind it, a direct node 0D0E0F and a DTU
// 112233 on one wired pseudo-terminal.
class EmbeddedSimulator : public BuiltinSimulator
{
public:
    EmbeddedSimulator();

    // Makes this the simulator behind a link's --sim choice.
    static void install();

    bool start(QString *error) override;
    void stop() override;
    QString portName() const override;
    bool isWired() const override;

private:
    static SimConfig defaultConfig();

    Simulator simulator;
};

#endif // PARKLINK_SIM_EMBEDDEDSIMULATOR_H
