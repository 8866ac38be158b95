#ifndef PARKLINK_HOST_PCAPNGWRITER_H
#define PARKLINK_HOST_PCAPNGWRITER_H

#include <QFile>
#include <QHash>
#include <QString>

#include "capturedframe.h"

// Writes frames into a pcapng file that Wireshark and tshark open: one
// section, one interface per connection (its key, such as the serial port
// or the peer's address:port, as the interface name; its kind, "serial",
// "tcpServer", "tcpClient" or "udp", as the description), and one enhanced
// packet per frame with its time in microseconds, its direction as the
// packet flags (inbound: received, outbound: sent) and its comment. Every
// packet is flushed at once, so a capture that is cut off is readable up
// to its last frame.
class PcapngWriter
{
public:
    // The link type of every interface: LINKTYPE_USER10, which the
    // parklink dissector claims.
    static constexpr quint16 LINK_TYPE = 157;

    // Creates (or truncates) the file and writes the section header. False
    // with the reason in errorString() when the file cannot be written.
    bool open(const QString &path);
    // Appends one packet; false when the file could not take it.
    bool write(const CapturedFrame &frame);
    void close();

    // Bytes written to the file so far.
    qint64 size() const;
    QString errorString() const;

private:
    // The interface of the frame's connection, described on first use.
    bool interfaceOf(const CapturedFrame &frame, quint32 *id);
    bool append(const QByteArray &block);

    QFile file;
    QHash<QString, quint32> interfaces;
    qint64 written = 0;
    QString error;
};

#endif // PARKLINK_HOST_PCAPNGWRITER_H
