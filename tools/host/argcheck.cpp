/*
 * Turns what a person typed into checked values for the host layer, and throws UsageError with a
 * one-line text and the field's name when input is out of form. Device kinds are looked up in the
 * KINDS table, and IDs are measured against the frame format's digit count. Numbers, hex bytes,
 * IPv4 addresses and host:port pairs are each matched against anchored patterns before Qt converts
 * them. The serial-port functions inspect the file with stat, open and isatty, and after the
 * serial layer has failed they map errno to a short cause.
 */
#include "argcheck.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"

namespace {

struct KindName {
    DeviceType kind;
    const char *name;
};

// The order matters: parseKind tries the entries in turn, and entryFor falls back to the first
// one, station, for a kind the table does not list.
const KindName KINDS[] = {
    {DEVICE_STATION, "station"},
    {DEVICE_NODE, "node"},
    {DEVICE_DTU, "dtu"},
};

const KindName &entryFor(DeviceType kind)
{
    for (const KindName &entry : KINDS) {
        if (entry.kind == kind)
            return entry;
    }
    return KINDS[0];
}

// Digits and dots only: meant as an IPv4 address, never as a host name.
bool isDottedNumbers(const QString &text)
{
    static const QRegularExpression dotted(QRegularExpression::anchoredPattern(QStringLiteral("[0-9.]+")));
    return dotted.match(text).hasMatch();
}

// The pattern is anchored and has no sign, so text such as +80 or a port with a blank before it is
// refused before toUInt could accept it.
bool isDigits(const QString &text)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return digits.match(text).hasMatch();
}

QString groupName(gid_t group)
{
    // getgrgid gives null for an unknown group, and then the number is shown instead.
    const struct group *entry = ::getgrgid(group);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(group);
}

bool isHexText(const QString &text)
{
    // The star also matches empty text, so callers check the length themselves.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]*")));
    return hex.match(text).hasMatch();
}

} // namespace

DeviceType parseKind(const QString &text)
{
    for (const KindName &entry : KINDS) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.kind;
    }
    throw UsageError{QStringLiteral("unknown device kind \"%1\" (use station, node or dtu)").arg(text)};
}

QString kindName(DeviceType kind)
{
    return QLatin1String(entryFor(kind).name);
}

int idLength(DeviceType kind)
{
    return FrameFormat::idDigits(kind);
}

QString parseDeviceId(DeviceType kind, const QString &text, const QString &what)
{
    const int digits = idLength(kind);
    // The length is checked along with the digits: for a node, "a1b2c3" passes and comes back as
    // "A1B2C3", while "a1b2c" is refused.
    if (text.length() != digits || !isHexText(text)) {
        throw UsageError{QStringLiteral("%1 must be %2 hex digits (a %3 ID), got \"%4\"")
                             .arg(what).arg(digits).arg(kindName(kind), text), what};
    }
    return text.toUpper();
}

QString parseNewId(DeviceType kind, const QString &text, const QString &what)
{
    const QString id = parseDeviceId(kind, text, what);
    // The comparison is made after upper-casing, against as many zeros as the kind's ID has, for
    // example "0000" for a station.
    if (id == QString(idLength(kind), QLatin1Char('0'))) {
        throw UsageError{QStringLiteral("%1 %2 is the address every %3 answers a scan on; choose another ID")
                             .arg(what, id, kindName(kind)), what};
    }
    return id;
}

qint64 parseInteger(const QString &text, qint64 min, qint64 max, const QString &what)
{
    // Digits only, with a 0x in front for hex or a minus for a negative
    // number: Qt's own parsing also takes blanks, a plus sign and a sign
    // after 0x, and "-0" is no number anyone means.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("0[xX][0-9A-Fa-f]+|-?[0-9]+")));
    static const QRegularExpression negativeZero(QRegularExpression::anchoredPattern(QStringLiteral("-0+")));
    // For example, "0x1F" matches the hex branch and gives 31, and "-7" gives -7 unless min is
    // above it; "-0" and "-00" match the first pattern but are refused by the second.
    bool ok = form.match(text).hasMatch() && !negativeZero.match(text).hasMatch();
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // When the form check has failed, no conversion is tried; toLongLong also clears ok on
    // overflow, so a value beyond qint64 gets the same message.
    const qint64 value = !ok ? 0 : hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    if (!ok || value < min || value > max) {
        throw UsageError{QStringLiteral("%1 must be a number from %2 to %3, got \"%4\"")
                             .arg(what).arg(min).arg(max).arg(text), what};
    }
    return value;
}

QByteArray parseHex(const QStringList &words, const QString &what)
{
    QByteArray bytes;
    for (const QString &word : words) {
        // Each word may hold several byte groups: the words "AA BB" and "0xCCDD" give four bytes,
        // while "ABC" or a bare "0x" is refused. No words at all give an empty array.
        for (QString part : word.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (part.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                part = part.mid(2);
            if (part.isEmpty() || part.length() % 2 != 0 || !isHexText(part)) {
                throw UsageError{QStringLiteral("%1 must be hex bytes such as \"AA BB\" or \"AABB\", got \"%2\"")
                                     .arg(what, part), what};
            }
            bytes += QByteArray::fromHex(part.toLatin1());
        }
    }
    return bytes;
}

QString parseIpv4(const QString &text, const QString &what)
{
    if (!Helper::isIp(text)) {
        throw UsageError{QStringLiteral("%1 must be an IPv4 address such as 192.168.1.150, got \"%2\"")
                             .arg(what, text), what};
    }
    // The round trip through bytes gives the address in its plain form.
    return Helper::byteArray2Ip(Helper::ip2BytaArray(text));
}

HostPort parseHostPort(const QString &text, bool hostOptional, const QString &what)
{
    // The last colon splits the port off, so "[::1]:80" gives host "::1" once the brackets are
    // taken off, and port 80.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    HostPort result;
    QString portText = text;
    if (colon >= 0) {
        result.host = text.left(colon);
        portText = text.mid(colon + 1);
        if (result.host.startsWith(QLatin1Char('[')) && result.host.endsWith(QLatin1Char(']')))
            result.host = result.host.mid(1, result.host.length() - 2);
    }
    const QString form = hostOptional ? QStringLiteral("[ADDRESS:]PORT") : QStringLiteral("HOST:PORT");
    bool ok = false;
    // Only plain digits are converted, so ok stays false for signs or blanks.
    const uint port = isDigits(portText) ? portText.toUInt(&ok) : 0;
    // For example, "8080" passes only when the host may be left out, ":8080" fails for its empty
    // host, and "host:0" and "host:70000" fail the range.
    if ((colon < 0 && !hostOptional) || (colon >= 0 && result.host.isEmpty()) || !ok || port == 0
        || port > 65535) {
        throw UsageError{QStringLiteral("%1 must be %2 with a port from 1 to 65535, got \"%3\"")
                             .arg(what, form, text), what};
    }
    const bool bracketed = text.startsWith(QLatin1Char('['));
    // A colon left in the host is a second port, unless the host is an IPv6
    // address in brackets.
    if (result.host.contains(QLatin1Char(':')) && !bracketed) {
        // With "a:b:80" the host is "a:b", so the text is refused.
        throw UsageError{QStringLiteral("%1 must be %2 with a port from 1 to 65535, got \"%3\"")
                             .arg(what, form, text), what};
    }
    if (isDottedNumbers(result.host))
        result.host = parseIpv4(result.host, what);
    result.port = quint16(port);
    return result;
}

QString parseSerialPort(const QString &text, const QString &what)
{
    if (text.isEmpty())
        throw UsageError{QStringLiteral("%1 needs the name of a serial port, such as /dev/ttyUSB0").arg(what), what};
    // A path that does not exist is let through; only a file that exists but is no terminal is
    // refused here.
    const QString problem = serialPortProblem(text);
    if (!problem.isEmpty())
        throw UsageError{QStringLiteral("%1 %2: %3").arg(what, text, problem), what};
    return text;
}

QString serialPortProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // A bare name (ttyUSB0) is for the serial-port layer to find.
    if (!path.contains(QLatin1Char('/')) || ::stat(name.constData(), &info) != 0)
        return QString();
    // Only a path with a slash that stat can read gets this far; a character device goes on to the
    // terminal test.
    if (!S_ISCHR(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? QStringLiteral("not a serial port (a directory)")
                                     : QStringLiteral("not a serial port (not a device)");
    }
    // A character device that is no terminal (/dev/null) cannot carry a line.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A device that cannot be opened here gives no answer either way, so it is not refused.
    if (fd < 0)
        return QString();
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal ? QString() : QStringLiteral("not a serial port (a device that is no terminal)");
}

QString serialOpenProblem(const QString &name)
{
    // A bare name is looked for under /dev, so ttyUSB0 becomes /dev/ttyUSB0.
    const QByteArray path = QFile::encodeName(name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return QStringLiteral("absent: there is no such device");
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        // It opens for us, so the serial layer found its lock file or its
        // exclusive mode taken.
        return QStringLiteral("busy: another program has it open");
    }
    // errno still holds the cause of the failed open, because only close, which follows a
    // successful open, runs in between.
    switch (errno) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied: the user may not read and write it (it belongs to the group %1; "
                              "serial ports usually belong to dialout, which a user joins with "
                              "sudo usermod -aG dialout USER and a new login)")
            .arg(groupName(info.st_gid));
    case EBUSY:
        return QStringLiteral("busy: another program has it open");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("absent: the device is gone");
    default:
        // Any other cause is given in the system's own words.
        return QString::fromLocal8Bit(std::strerror(errno));
    }
}

bool mayOpenSerialPort(const QString &name)
{
    const QByteArray path = QFile::encodeName(name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name);
    // access checks against the real user and group IDs, and a missing file gives false.
    return ::access(path.constData(), R_OK | W_OK) == 0;
}
