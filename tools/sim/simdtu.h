#ifndef PARKLINK_SIM_SIMDTU_H
#define PARKLINK_SIM_SIMDTU_H

#include "simdevice.h"
#include "simupgrade.h"

// A transparent-transmission module: its small parameter block, the status
// of its four interfaces, restart, and firmware pushed by the host packet by
// packet, each one acknowledged.
class SimDtu : public SimDevice
{
    Q_OBJECT
public:
    SimDtu(SimBus *bus, const SimDeviceConfig &config);

protected:
    bool handle(const HostFrame &frame, SimLink *link) override;

private:
    void takePacket(const HostFrame &frame, SimLink *link);

    SimFirmwareImage incoming;
};

#endif // PARKLINK_SIM_SIMDTU_H
