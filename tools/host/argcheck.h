#ifndef PARKLINK_HOST_ARGCHECK_H
#define PARKLINK_HOST_ARGCHECK_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/protocol/protocolparser.h"

// A mistake in what a person typed (on the command line, in a form), told
// as one line; parklink exits with status 64 for it. Every value is checked
// before the library sees it: the library treats a malformed ID as a
// programming error and aborts.
struct UsageError {
    UsageError(const QString &text, const QString &field = QString()) : text(text), field(field) {}

    QString text;
    QString field;   // the field of a form it is about, when there is one
};

// "station", "node" or "dtu".
DeviceType parseKind(const QString &text);
QString kindName(DeviceType kind);
// Hex digits in a device ID: 4 for a station, 6 for a node or a DTU.
int idLength(DeviceType kind);
// The ID in upper case, or a UsageError naming `what`.
QString parseDeviceId(DeviceType kind, const QString &text, const QString &what);

// A device's new ID: as parseDeviceId, and never the all-zero ID that
// every device of the kind answers a scan on.
QString parseNewId(DeviceType kind, const QString &text, const QString &what);

// A whole number in decimal or with a 0x prefix in hex, within [min, max];
// nothing around it, no plus sign.
qint64 parseInteger(const QString &text, qint64 min, qint64 max, const QString &what);

// Bytes written as hex pairs, in one or more words ("AA BB", "AABB",
// "0xAA"); every word must hold whole bytes.
QByteArray parseHex(const QStringList &words, const QString &what);

// Dotted IPv4 text with four decimal numbers from 0 to 255, leading zeros
// allowed, in its plain form ("010.0.0.1" gives "10.0.0.1").
QString parseIpv4(const QString &text, const QString &what);

// A serial port name as given: not empty, and when it names a file that
// exists, a terminal device. Throws UsageError saying what it is instead.
QString parseSerialPort(const QString &text, const QString &what);
// Why an existing file is not a serial port ("not a serial port (a
// directory)"), or an empty text when it may be one or does not exist.
QString serialPortProblem(const QString &path);

// Why a serial port (a path, or a name under /dev) that the serial layer
// could not open is not to be had: absent, busy, or not permitted, with
// the group to join. Asked after the failure, so it names the likely cause.
QString serialOpenProblem(const QString &name);
// The user has read and write access to the port.
bool mayOpenSerialPort(const QString &name);

struct HostPort {
    QString host;   // empty when the host may be left out and was
    quint16 port = 0;
};
// HOST:PORT, [IPv6]:PORT, or PORT alone when `hostOptional`. A host of
// digits and dots must be an IPv4 address; it comes back in its plain form.
HostPort parseHostPort(const QString &text, bool hostOptional, const QString &what);

#endif // PARKLINK_HOST_ARGCHECK_H
