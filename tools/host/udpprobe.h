#ifndef PARKLINK_HOST_UDPPROBE_H
#define PARKLINK_HOST_UDPPROBE_H

#include <QObject>
#include <QString>

class QSocketNotifier;

// Finds out whether anything listens at a UDP peer. A host's UDP socket
// is not connected, so the system keeps the peer's "port unreachable" from
// it, and a command would wait for an answer for as long as it may; a
// connected socket of its own that sends the peer an empty datagram hears
// it at once.
class UdpProbe : public QObject
{
    Q_OBJECT
public:
    explicit UdpProbe(QObject *parent = nullptr);
    ~UdpProbe() override;

    // Sends the probe to an address (a host name is not probed).
    void probe(const QString &host, quint16 port);

signals:
    // Nothing listens there.
    void unreachable(const QString &reason);

private:
    void answered();

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QString peer;
};

#endif // PARKLINK_HOST_UDPPROBE_H
