#ifndef PARKLINK_SIM_SIMNODE_H
#define PARKLINK_SIM_SIMNODE_H

#include <QElapsedTimer>
#include <QTimer>

#include "simdevice.h"

// A parking node. Behind a station it hears whatever the station relays; on
// its own it transmits a heartbeat now and then and hears the host only for
// a short while after each transmission, which is what the host's answer
// mode relies on.
class SimNode : public SimDevice
{
    Q_OBJECT
public:
    SimNode(SimBus *bus, const SimDeviceConfig &config);

    void begin() override;
    void receive(const HostFrame &frame, SimLink *link) override;
    // The node's record in its station's node list.
    QByteArray listRecord();

protected:
    bool handle(const HostFrame &frame, SimLink *link) override;
    void written(int start, int length, SimLink *link) override;
    void refresh() override;
    void transmit(const QByteArray &frame, SimLink *via) override;

private:
    void heartbeat();
    void reportParking(const SimParkingStep &step);
    // Sends a frame of the node's own: by radio to its station, which
    // forwards it where it reports, or straight to the host.
    void transmitOwn(const QByteArray &frame);

    int heartbeatMs;
    unsigned char pcbVersion;   // set at the factory, kept whatever a write puts there
    QList<SimParkingStep> parking;
    QTimer heartbeatTimer;
    QElapsedTimer clock;
    qint64 listenUntil = -1;
};

#endif // PARKLINK_SIM_SIMNODE_H
