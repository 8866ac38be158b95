#include "registerdump.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// A station's APN block: the lengths of name, user and password at 193 to
// 195, then the three texts from 196 on, each closed by a zero byte, and
// zeros to the end of the block.
constexpr int NAME_LENGTH = 193;
constexpr int USER_LENGTH = 194;
constexpr int PASSWORD_LENGTH = 195;
constexpr int APN_TEXTS = 196;
constexpr int APN_END = 256;

int byteOf(int start, const QByteArray &page, int reg)
{
    const int offset = reg - start;
    return offset >= 0 && offset < page.size() ? int(static_cast<unsigned char>(page.at(offset))) : -1;
}

// Without both lengths in the page the password may begin anywhere among
// the texts.
int passwordStart(int start, const QByteArray &page)
{
    const int name = byteOf(start, page, NAME_LENGTH);
    const int user = byteOf(start, page, USER_LENGTH);
    return name < 0 || user < 0 ? APN_TEXTS : APN_TEXTS + name + 1 + user + 1;
}

} // namespace

bool RegisterDump::isSecret(DeviceType kind, int start, const QByteArray &page, int reg)
{
    if (kind != DEVICE_STATION)
        return false;
    return reg == PASSWORD_LENGTH || (reg >= passwordStart(start, page) && reg < APN_END);
}

QString RegisterDump::of(const QJsonObject &values)
{
    QStringList pairs;
    for (const QJsonValue &entry : values.value(QStringLiteral("registers")).toArray()) {
        const QJsonValue value = entry.toObject().value(QStringLiteral("value"));
        pairs << (value.isNull() ? QStringLiteral("**")
                                 : QStringLiteral("%1").arg(value.toInt(), 2, 16, QLatin1Char('0')).toUpper());
    }
    return pairs.join(QLatin1Char(' '));
}

bool RegisterDump::isDump(const QString &text)
{
    static const QRegularExpression dump(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:(?:[0-9A-F]{2}|\\*\\*) )*(?:[0-9A-F]{2}|\\*\\*) ?")));
    return dump.match(text).hasMatch();
}
