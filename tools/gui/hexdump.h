#ifndef PARKLINK_GUI_HEXDUMP_H
#define PARKLINK_GUI_HEXDUMP_H

#include <QByteArray>
#include <QString>

// Address, hex and printable characters, sixteen bytes a line, as a packet
// analyser shows bytes; the first byte is at `firstAddress`.
QString hexDump(const QByteArray &bytes, int firstAddress = 0);

#endif // PARKLINK_GUI_HEXDUMP_H
