/*
 * Opens its own connected, non-blocking UDP socket, sends the peer one empty datagram, and watches
 * the socket, so a refused read reports that nothing listens there.
 */
#include "udpprobe.h"

#include <QHostAddress>
#include <QSocketNotifier>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

UdpProbe::UdpProbe(QObject *parent)
    : QObject(parent)
{
}

UdpProbe::~UdpProbe()
{
    delete notifier;
    if (fd >= 0)
        ::close(fd);
}

void UdpProbe::probe(const QString &host, quint16 port)
{
    const QHostAddress address(host);
    // Only a literal address is probed, and only once per object: while fd is open a later call
    // does nothing.
    if (address.isNull() || fd >= 0)
        return;
    sockaddr_storage peerAddress {};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&peerAddress);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&peerAddress);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::copy(std::begin(bytes.c), std::end(bytes.c), v6->sin6_addr.s6_addr);
        length = sizeof(sockaddr_in6);
    }
    // The socket's family is taken from the address filled in above, so an IPv6 peer gets an IPv6
    // socket.
    fd = ::socket(peerAddress.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    peer = QStringLiteral("%1:%2").arg(host).arg(port);
    // An empty datagram: a peer that listens reads nothing from it.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&peerAddress), length) != 0 || ::send(fd, "", 0, 0) != 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UdpProbe::answered);
}

void UdpProbe::answered()
{
    char byte = 0;
    // On a connected UDP socket the system reports the peer's port-unreachable answer as
    // ECONNREFUSED on a later read. The notifier is then switched off so the signal comes once,
    // and any other read result is ignored.
    if (::recv(fd, &byte, 1, 0) < 0 && errno == ECONNREFUSED) {
        notifier->setEnabled(false);
        emit unreachable(QStringLiteral("nothing listens on UDP %1 (port unreachable)").arg(peer));
    }
}
