#ifndef PARKLINK_HOST_JSONVALUE_H
#define PARKLINK_HOST_JSONVALUE_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Pieces of the typed `values` objects: bytes read safely (a byte beyond
// the end reads as 0, as in the library's decoders), options as their code
// and text.
class JsonValue
{
public:
    static int byteAt(const QByteArray &data, int at);
    // Big-endian unsigned of `width` bytes at `at`.
    static quint32 unsignedAt(const QByteArray &data, int at, int width);
    static qint16 signed16At(const QByteArray &data, int at);
    // Upper-case hex digits of `width` bytes, no separators.
    static QString hexAt(const QByteArray &data, int at, int width);
    // Three signed 16-bit axes: {"x", "y", "z"}.
    static QJsonObject xyz(const QByteArray &data, int at);
    // Tenths as a number: 36 -> 3.6.
    static double tenths(quint32 raw);

    // {"code": n, "text": the list's entry, or the library's data-error text}.
    static QJsonObject option(int code, const QStringList &texts);
    static QJsonObject option(int code, const QString &text);
};

#endif // PARKLINK_HOST_JSONVALUE_H
