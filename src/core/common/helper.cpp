/*
 * Collects the byte and text conversions used for frames, two checksums, time and duration
 * formatting, version comparison, and Linux process and directory chores. Conversions work byte by
 * byte in big-endian order, and a malformed piece of text reads as 0 through numberOr0 rather than
 * failing the whole call. exitApp scans /proc, using processImageName to pick its targets and
 * processRunning to wait for them to go.
 */
#include "core/common/helper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// One budget for all of exitApp's targets together: its timer starts once, so the total wait is at
// most 30 s, not 30 s per process.
const int EXIT_APP_WAIT_MS = 30000;

// A text read in the given base, or 0 when it is not a number there.
long long numberOr0(const QString &text, int base)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok, base);
    return ok ? value : 0;
}

// Each dot-separated part is read in base 10 with bad parts as 0, so "1.x.3" gives [1, 0, 3], and
// an empty text gives [0].
QList<int> versionParts(const QString &version)
{
    QList<int> parts;
    for (const QString &part : version.split(QLatin1Char('.')))
        parts << int(numberOr0(part, 10));
    return parts;
}

// Executable file name of a running process, empty when it cannot be read.
QString processImageName(const QString &pid)
{
    // Linux appends " (deleted)" to this link when the binary has been replaced on disk. When the
    // link cannot be read, argv[0] from the NUL-separated cmdline is used instead.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    target.remove(QStringLiteral(" (deleted)"));
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
}

// A process that has ended but is not yet reaped by its parent counts as gone.
bool processRunning(pid_t pid)
{
    // Signal 0 only probes. It also fails for a process we may not signal, and such a process then
    // counts as gone.
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold ')' or spaces, so the last ')' is used; the state
    // letter comes two bytes after it. A line without ')' counts as running.
    const int afterName = line.lastIndexOf(')');
    return afterName < 0 || line.mid(afterName + 2, 1) != "Z";
}

} // namespace

// XOR of every byte; an empty block gives 0.
unsigned char Helper::xorCheck(const QByteArray &data)
{
    unsigned char check = 0;
    for (char byte : data)
        check ^= static_cast<unsigned char>(byte);
    return check;
}

QByteArray Helper::crcCheck(const QByteArray &data)
{
    // CRC-16 with polynomial 0x1021, initial value 0, MSB first, no reflection and no final XOR
    // (the CRC-16/XMODEM parameters). The two result bytes come high byte first.
    quint16 crc = 0x0000;
    for (char byte : data) {
        crc ^= quint16(static_cast<unsigned char>(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    QByteArray out;
    out.append(char(crc >> 8));
    out.append(char(crc & 0xFF));
    return out;
}

QString Helper::byteArray2String(const QByteArray &data)
{
    // Upper-case hex with no separators: bytes 0A 1B give "0A1B".
    return QString::fromLatin1(data.toHex().toUpper());
}

QString Helper::byteArray2Text(const QByteArray &data)
{
    // Every byte becomes two digits and a space, so the text is 3n characters long and ends with a
    // space.
    static const char digits[] = "0123456789ABCDEF";
    QByteArray text;
    text.reserve(data.size() * 3);
    for (char byte : data) {
        const auto value = static_cast<unsigned char>(byte);
        text.append(digits[value >> 4]);
        text.append(digits[value & 0x0F]);
        text.append(' ');
    }
    return QString::fromLatin1(text);
}

// Pairs of hex digits. An odd last digit is read alone ("ABC" gives AB 0C), and an invalid pair
// gives 0x00.
QByteArray Helper::string2ByteArray(const QString &text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (int i = 0; i < text.size(); i += 2)
        bytes.append(char(numberOr0(text.mid(i, 2), 16) & 0xFF));
    return bytes;
}

QByteArray Helper::text2ByteArray(const QString &text)
{
    QByteArray bytes;
    // Each space-separated token is converted on its own, so "A BC" gives 0A BC.
    for (const QString &part : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        bytes.append(string2ByteArray(part));
    return bytes;
}

QString Helper::deleteAllSpace(const QString &text)
{
    // simplified() first folds every run of whitespace into one space, so every kind of whitespace
    // is removed.
    return text.simplified().remove(QLatin1Char(' '));
}

unsigned int Helper::byteArray2Uint(QByteArray data)
{
    unsigned int value = 0;
    // Big-endian, only the first 4 bytes count: 01 02 gives 0x0102, and an empty array gives 0.
    const int count = qMin(data.size(), 4);
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(data.at(i));
    return value;
}

QByteArray Helper::uint2ByteArray(unsigned int value, int length)
{
    // The low `length` bytes, big-endian, with length capped at 4: 0x0102 with length 3 gives 00
    // 01 02; length 0 or less gives an empty array.
    const int count = qMin(length, 4);
    QByteArray bytes;
    for (int i = count - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

QString Helper::addSpace(QString text, int width)
{
    // Pads on the right and never truncates a longer text.
    return text.leftJustified(width, QLatin1Char(' '));
}

QString Helper::byteArray2Ip(const QByteArray &data)
{
    if (data.size() != 4)
        return QStringLiteral("0.0.0.0");
    QStringList parts;
    for (char byte : data)
        parts << QString::number(static_cast<unsigned char>(byte));
    return parts.join(QLatin1Char('.'));
}

QByteArray Helper::ip2BytaArray(const QString &ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    // Fewer than four parts give FF FF FF FF. Parts after the fourth are ignored, and a bad part
    // gives 0.
    if (parts.size() < 4)
        return QByteArray(4, char(0xFF));
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(numberOr0(parts.at(i), 10) & 0xFF));
    return bytes;
}

bool Helper::isIp(const QString &ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // Only digits, so signs and spaces are rejected; leading zeros such as "010" pass.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar digit : part) {
            if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

quint64 Helper::StrToULL(const QString &text, int base, int pieceLength)
{
    if (text.isNull() || pieceLength < 1 || base < 2 || base > 36)
        return 0;
    quint64 value = 0;
    // Cuts the text into pieces of pieceLength characters and appends each one by scaling by base
    // to the power of its length. For "12345" in base 10 with pieces of 2: 12, then 1234, then
    // 12345. An invalid piece adds 0 but still shifts, and the sum wraps modulo 2^64.
    for (int start = 0; start < text.size(); start += pieceLength) {
        const QString piece = text.mid(start, pieceLength);
        quint64 scale = 1;
        for (int i = 0; i < piece.size(); ++i)
            scale *= quint64(base);
        bool ok = false;
        const int pieceValue = piece.toInt(&ok, base);
        value = value * scale + (ok ? quint64(pieceValue) : 0);
    }
    return value;
}

QString Helper::getCurrentTime()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString Helper::getCurrentDateTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString Helper::utc2String(unsigned int utc)
{
    return QDateTime::fromSecsSinceEpoch(qint64(utc)).toLocalTime()
        .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QString Helper::displayTimeLength(int seconds)
{
    // For example, 3725 s gives 1时2分5秒; days are shown only from 86400 s up.
    const int days = seconds / 86400;
    const int hours = seconds % 86400 / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    if (seconds >= 86400)
        return QStringLiteral("%1天%2时%3分%4秒").arg(days).arg(hours).arg(minutes).arg(rest);
    if (seconds >= 3600)
        return QStringLiteral("%1时%2分%3秒").arg(hours).arg(minutes).arg(rest);
    if (seconds >= 60)
        return QStringLiteral("%1分%2秒").arg(minutes).arg(rest);
    // Under a minute, including negative input, the raw second count is shown.
    return QStringLiteral("%1秒").arg(seconds);
}

QString Helper::getItem(QStringList list, int index)
{
    if (index >= 0 && index < list.size())
        return list.at(index);
    // An out-of-range index yields a visible error text naming the index rather than an empty
    // string.
    return QStringLiteral("数据错误(%1)").arg(index);
}

bool Helper::isSameVersion(QString first, QString second)
{
    const QList<int> a = versionParts(first);
    const QList<int> b = versionParts(second);
    // Missing parts count as 0, so "1.2" equals "1.2.0".
    const int count = qMax(a.size(), b.size());
    for (int i = 0; i < count; ++i) {
        if (a.value(i, 0) != b.value(i, 0))
            return false;
    }
    return true;
}

bool Helper::isNewVersion(QString first, QString second)
{
    const QList<int> current = versionParts(first);
    const QList<int> candidate = versionParts(second);
    // True only when second is newer than first. Only the candidate's parts are compared, so extra
    // parts of first are ignored: "1.2.1" against "1.2" is not newer, and equal versions give
    // false.
    for (int i = 0; i < candidate.size(); ++i) {
        const int have = current.value(i, 0);
        if (have != candidate.at(i))
            return have < candidate.at(i);
    }
    return false;
}

void Helper::msleep(unsigned int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(ms)) {
        // The event loop keeps running during the wait, so slots and timers may run inside this
        // call.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
}

void Helper::makeDir(QString path)
{
    // Both separators are accepted; each level is created in turn.
    const QStringList parts = path.replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    QString level;
    for (const QString &part : parts) {
        // Levels accumulate ("a/", "a/b/", …); an absolute path starts at "/". mkdir on an
        // existing level just fails, and no result is checked.
        level += part + QLatin1Char('/');
        QDir().mkdir(level);
    }
}

bool Helper::delDir(const QString &path)
{
    // Refused because an empty QDir path means the current directory.
    if (path.isEmpty())
        return false;
    QDir dir(path);
    // A directory that does not exist counts as already deleted.
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link is removed as a link: never follow it out of the tree.
        if (entry.isDir() && !entry.isSymLink())
            delDir(entry.absoluteFilePath());
        else
            QFile::remove(entry.absoluteFilePath());
    }
    // Only the named directory goes; its parents stay even when empty.
    return QDir().rmdir(dir.absolutePath());
}

QJsonObject Helper::getJsonFromFile(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Only a non-empty JSON object is returned; arrays, parse errors and unreadable files all give
    // an empty object.
    if (error.error != QJsonParseError::NoError || document.isNull() || document.isEmpty()
        || !document.isObject())
        return QJsonObject();
    return document.object();
}

void Helper::writeVersion(QString version)
{
    // Written in the current working directory, truncated, as Latin-1 "VERSION=…" without a
    // newline.
    QFile file(QStringLiteral("VERSION"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("VERSION=%1").arg(version).toLatin1());
}

void Helper::exitApp(QString name)
{
    if (name.isEmpty())
        return;
    // Force-ends every other process whose executable has exactly this name,
    // then waits for them to go. The calling process is never a target.
    const QString self = QString::number(::getpid());
    QList<pid_t> targets;
    // Only numeric entries are processes; the rest fail isPid below.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool isPid = false;
        const pid_t value = pid_t(pid.toInt(&isPid));
        if (!isPid || pid == self || processImageName(pid) != name)
            continue;
        // Only processes that were actually signalled are waited for.
        if (::kill(value, SIGKILL) == 0)
            targets << value;
    }
    QElapsedTimer timer;
    timer.start();
    // All targets share the one timer started above.
    for (pid_t pid : targets) {
        while (processRunning(pid) && timer.elapsed() < EXIT_APP_WAIT_MS)
            QThread::msleep(10);
    }
}

void Helper::startApp(QString path)
{
    if (path.isEmpty())
        return;
    // The path names the program alone: it is never split into arguments.
    QProcess::startDetached(path, QStringList());
}
