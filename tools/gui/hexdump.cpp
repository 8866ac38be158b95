/*
 * Formats bytes as an address column, hex pairs and printable characters, with withheld bytes
 * shown as asterisks. hexDumpBytesPerLine picks the value to pass as bytesPerLine for a given
 * width.
 */
#include "hexdump.h"

#include <QStringList>

namespace {

// "0000  " in front of a line; then three characters a byte in hex and one
// as a character, with two blanks between.
constexpr int ADDRESS_COLUMNS = 6;
constexpr int GAP_COLUMNS = 2;
constexpr int COLUMNS_PER_BYTE = 4;
constexpr int MOST_BYTES_PER_LINE = 16;
constexpr int BYTES_PER_STEP = 4;

} // namespace

int hexDumpBytesPerLine(int columns)
{
    // 80 columns give (80 − 6 − 2) / 4 = 18, which rounds down to 16; 30 columns give 5, which
    // becomes 4.
    const int fitting = (columns - ADDRESS_COLUMNS - GAP_COLUMNS) / COLUMNS_PER_BYTE;
    return qBound(BYTES_PER_STEP, fitting / BYTES_PER_STEP * BYTES_PER_STEP, MOST_BYTES_PER_LINE);
}

QString hexDump(const QByteArray &bytes, int firstAddress, const QVector<bool> &withheld, int bytesPerLine)
{
    QString text;
    for (int offset = 0; offset < bytes.size(); offset += bytesPerLine) {
        QStringList hex;
        QString printable;
        for (int i = offset; i < qMin(offset + bytesPerLine, int(bytes.size())); ++i) {
            const char c = bytes.at(i);
            // Bytes past the end of withheld are shown.
            const bool hidden = withheld.value(i);
            hex << (hidden ? QStringLiteral("**") : QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper());
            printable += hidden ? QChar('*') : c >= 0x20 && c < 0x7F ? QChar(c) : QChar('.');
        }
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(firstAddress + offset, 4, 16, QLatin1Char('0'))
                    .arg(hex.join(QLatin1Char(' ')), -bytesPerLine * 3 + 1)
                    .arg(printable);
    }
    return text;
}
