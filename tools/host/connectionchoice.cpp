/*
 * Checks the settings of a chosen connection, and splits a multi-station TCP choice into one
 * choice per station.
 */
#include "connectionchoice.h"

namespace {

QString outside(const QString &what, qint64 min, qint64 max, qint64 value)
{
    return QStringLiteral("%1 must be from %2 to %3, got %4").arg(what).arg(min).arg(max).arg(value);
}

} // namespace

QString ConnectionChoice::problem() const
{
    // Sim and Serial return from their own cases, so only Listen, Tcp, Server and Udp reach the
    // port check at the end.
    switch (kind) {
    case Sim:
        return QString();
    case Serial:
        if (portName.trimmed().isEmpty())
            return QStringLiteral("choose a serial port");
        if (baudRate < MIN_BAUD || baudRate > MAX_BAUD)
            return outside(QStringLiteral("the line speed"), MIN_BAUD, MAX_BAUD, baudRate);
        if (dataBits < MIN_DATA_BITS || dataBits > MAX_DATA_BITS)
            return outside(QStringLiteral("the data bits"), MIN_DATA_BITS, MAX_DATA_BITS, dataBits);
        return QString();
    case Listen:
        if (waitSeconds < 1 || waitSeconds > MAX_WAIT_SECONDS)
            return outside(QStringLiteral("the time to wait for a station"), 1, MAX_WAIT_SECONDS, waitSeconds);
        break;
    case Tcp:
    case Server:
    case Udp:
        if (host.trimmed().isEmpty())
            return QStringLiteral("give the host to connect to");
        break;
    }
    return port == 0 ? QStringLiteral("give a port from 1 to 65535") : QString();
}

QList<ConnectionChoice> ConnectionChoice::tcpStations() const
{
    QList<ConnectionChoice> choices;
    // The first copy drops moreTcp and every other copy is made from it, so no returned choice
    // lists further stations; only host and port differ.
    ConnectionChoice first = *this;
    first.moreTcp.clear();
    choices << first;
    for (const Peer &peer : moreTcp) {
        ConnectionChoice other = first;
        other.host = peer.host;
        other.port = peer.port;
        choices << other;
    }
    return choices;
}
