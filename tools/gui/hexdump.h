#ifndef PARKLINK_GUI_HEXDUMP_H
#define PARKLINK_GUI_HEXDUMP_H

#include <QByteArray>
#include <QString>
#include <QVector>

// Address, hex and printable characters, sixteen bytes a line (or
// `bytesPerLine`), as a packet analyser shows bytes; the first byte is at
// `firstAddress`. A byte flagged in `withheld` (a secret's) shows as "**".
QString hexDump(const QByteArray &bytes, int firstAddress = 0, const QVector<bool> &withheld = {},
                int bytesPerLine = 16);
// The most bytes a line, a multiple of four from 4 to 16, whose dump fits
// in `columns` characters.
int hexDumpBytesPerLine(int columns);

#endif // PARKLINK_GUI_HEXDUMP_H
