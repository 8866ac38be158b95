/*
 * Reads bytes and numbers out of frame data for the "values" objects and wraps option codes with
 * their text.
 */
#include "jsonvalue.h"

#include "core/common/helper.h"
#include "core/protocol/bytereader.h"

int JsonValue::byteAt(const QByteArray &data, int at)
{
    return ByteReader::byteAt(data, at);
}

quint32 JsonValue::unsignedAt(const QByteArray &data, int at, int width)
{
    quint32 value = 0;
    // For example, width 2 over 01 02 gives 0x0102, that is 258; with more than 4 bytes only the
    // last four remain.
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint32(byteAt(data, at + i));
    return value;
}

qint16 JsonValue::signed16At(const QByteArray &data, int at)
{
    // For example, FF FF gives -1.
    return static_cast<qint16>(unsignedAt(data, at, 2));
}

QString JsonValue::hexAt(const QByteArray &data, int at, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char(byteAt(data, at + i));
    return Helper::byteArray2String(bytes);
}

QJsonObject JsonValue::xyz(const QByteArray &data, int at)
{
    return {{QStringLiteral("x"), signed16At(data, at)},
            {QStringLiteral("y"), signed16At(data, at + 2)},
            {QStringLiteral("z"), signed16At(data, at + 4)}};
}

double JsonValue::tenths(quint32 raw)
{
    return raw / 10.0;
}

QJsonObject JsonValue::option(int code, const QStringList &texts)
{
    return option(code, Helper::getItem(texts, code));
}

QJsonObject JsonValue::option(int code, const QString &text)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("text"), text}};
}
