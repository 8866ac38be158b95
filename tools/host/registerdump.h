#ifndef PARKLINK_HOST_REGISTERDUMP_H
#define PARKLINK_HOST_REGISTERDUMP_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "core/protocol/protocolparser.h"

// The hex dump of a register page as the hosts show it, in text and in
// JSON. A station's APN password shows neither its bytes nor its length.
class RegisterDump
{
public:
    // The register of a page read from `start` may tell a station's APN
    // password: the password's length (register 195), and every register
    // from where the password may begin to the end of the APN block, the
    // zeros behind it included, which would show where it ends.
    static bool isSecret(DeviceType kind, int start, const QByteArray &page, int reg);
    // "00 1E ** ..." from the values of a page (BlockValues::registerPage),
    // "**" for a register whose value is withheld.
    static QString of(const QJsonObject &values);
    // A register read's dump as the library reports it among its messages.
    static bool isDump(const QString &text);
};

#endif // PARKLINK_HOST_REGISTERDUMP_H
