/*
 * Wraps a bound UDP socket as a link: readDatagrams passes each valid datagram to received() and
 * makes its sender the peer, and write sends device output to that peer.
 */
#include "simudplink.h"

#include <QNetworkDatagram>

#include "simengine.h"

SimUdpLink::SimUdpLink(SimEngine *engine)
    : SimLink(engine, QStringLiteral("udp"))
{
    connect(&socket, &QUdpSocket::readyRead, this, &SimUdpLink::readDatagrams);
}

SimUdpLink::~SimUdpLink()
{
    socket.disconnect(this);
}

bool SimUdpLink::bind(const QHostAddress &address, quint16 port, QString *error)
{
    if (!socket.bind(address, port)) {
        *error = QStringLiteral("cannot bind UDP port %1 on %2: %3")
                     .arg(port).arg(address.toString(), socket.errorString());
        return false;
    }
    // The port comes from the socket, not the argument, so binding port 0 names the port the
    // system picked.
    linkName = QStringLiteral("udp %1:%2").arg(address.toString()).arg(socket.localPort());
    return true;
}

void SimUdpLink::write(const QByteArray &bytes)
{
    // A peerPort of 0 means no datagram has arrived yet, so device output is discarded until a
    // host speaks first.
    if (peerPort != 0)
        socket.writeDatagram(bytes, peer, peerPort);
}

void SimUdpLink::readDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (!datagram.isValid())
            continue;
        if (datagram.senderAddress() != peer || datagram.senderPort() != peerPort) {
            peer = datagram.senderAddress();
            peerPort = quint16(datagram.senderPort());
            engine->log(1, QStringLiteral("%1 now answers %2:%3").arg(linkName, peer.toString()).arg(peerPort));
        }
        received(datagram.data());
    }
}
