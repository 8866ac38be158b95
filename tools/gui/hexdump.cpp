#include "hexdump.h"

#include <QStringList>

namespace {

constexpr int HEX_BYTES_PER_LINE = 16;

} // namespace

QString hexDump(const QByteArray &bytes, int firstAddress, const QVector<bool> &withheld)
{
    QString text;
    for (int offset = 0; offset < bytes.size(); offset += HEX_BYTES_PER_LINE) {
        QStringList hex;
        QString printable;
        for (int i = offset; i < qMin(offset + HEX_BYTES_PER_LINE, int(bytes.size())); ++i) {
            const char c = bytes.at(i);
            const bool hidden = withheld.value(i);
            hex << (hidden ? QStringLiteral("**") : QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper());
            printable += hidden ? QChar('*') : c >= 0x20 && c < 0x7F ? QChar(c) : QChar('.');
        }
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(firstAddress + offset, 4, 16, QLatin1Char('0'))
                    .arg(hex.join(QLatin1Char(' ')), -HEX_BYTES_PER_LINE * 3 + 1)
                    .arg(printable);
    }
    return text;
}
