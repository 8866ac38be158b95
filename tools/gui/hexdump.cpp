#include "hexdump.h"

namespace {

constexpr int HEX_BYTES_PER_LINE = 16;

} // namespace

QString hexDump(const QByteArray &bytes, int firstAddress)
{
    QString text;
    for (int offset = 0; offset < bytes.size(); offset += HEX_BYTES_PER_LINE) {
        const QByteArray chunk = bytes.mid(offset, HEX_BYTES_PER_LINE);
        QString printable;
        for (char c : chunk)
            printable += c >= 0x20 && c < 0x7F ? QChar(c) : QChar('.');
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(firstAddress + offset, 4, 16, QLatin1Char('0'))
                    .arg(QString::fromLatin1(chunk.toHex(' ').toUpper()), -HEX_BYTES_PER_LINE * 3 + 1)
                    .arg(printable);
    }
    return text;
}
