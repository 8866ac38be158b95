#ifndef PARKLINK_SIM_SIMUDPLINK_H
#define PARKLINK_SIM_SIMUDPLINK_H

#include <QHostAddress>
#include <QUdpSocket>

#include "simlink.h"

// Datagrams to and from one host. The host is whoever sent the last
// datagram; until one arrives the devices' own transmissions go nowhere.
class SimUdpLink : public SimLink
{
    Q_OBJECT
public:
    explicit SimUdpLink(SimEngine *engine);
    ~SimUdpLink() override;

    bool bind(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return socket.localPort(); }

protected:
    void write(const QByteArray &bytes) override;

private:
    void readDatagrams();

    QUdpSocket socket;
    QHostAddress peer;
    quint16 peerPort = 0;
};

#endif // PARKLINK_SIM_SIMUDPLINK_H
