#ifndef PARKLINK_HELPER_H
#define PARKLINK_HELPER_H

/// \file
/// Conversions, checksums and host utilities.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

/// Stateless conversions between bytes and the text forms used everywhere
/// (IDs, hex dumps, addresses, versions, times), the frame checksums, and a
/// few file and process utilities for the host.
///
/// Nothing here throws or reports an error: malformed input gives the
/// documented fallback. Every function is reentrant except msleep().
class Helper
{
public:
    /// Only static functions; no instances.
    Helper() = delete;

    /// XOR of all bytes, 0 for none: the check byte of a frame makes the XOR of the whole frame 0.
    static unsigned char xorCheck(const QByteArray &data);
    /// CRC-16/XMODEM (polynomial 0x1021, initial 0) as two bytes, high byte first; "123456789" gives 31 C3.
    static QByteArray crcCheck(const QByteArray &data);

    /// Upper-case hex, two digits a byte, no separators: 0A 1B 2C gives "0A1B2C", the form of every device ID.
    static QString byteArray2String(const QByteArray &data);
    /// Upper-case hex pairs each followed by a blank ("0A 1B 2C "), for logs and frame views.
    static QString byteArray2Text(const QByteArray &data);
    /// Bytes of a hex text read two characters at a time, blanks not skipped;
    /// a pair that is not hex gives 0x00 and an odd last digit stands alone.
    static QByteArray string2ByteArray(const QString &text);
    /// Bytes of a hex text whose pairs may be separated by blanks: "AA BB" and "AABB" both give AA BB.
    static QByteArray text2ByteArray(const QString &text);
    /// The text without any whitespace.
    static QString deleteAllSpace(const QString &text);
    /// Big-endian value of the first 4 bytes (all bytes when fewer); 0 for none.
    static unsigned int byteArray2Uint(QByteArray data);
    /// The `length` low bytes of `value` (at most 4), big-endian; empty for a length of 0 or less.
    static QByteArray uint2ByteArray(unsigned int value, int length);
    /// The text padded on the right with blanks to `width` characters.
    static QString addSpace(QString text, int width);

    /// Dotted decimal text of 4 address bytes, first byte first; "0.0.0.0" for any other size.
    static QString byteArray2Ip(const QByteArray &data);
    /// The 4 bytes of a dotted IPv4 text, first octet first; FF FF FF FF for a
    /// text with fewer than four parts, 0 for a part that is not a number.
    static QByteArray ip2BytaArray(const QString &ip);
    /// True for exactly four dot-separated decimal numbers from 0 to 255 of
    /// one to three ASCII digits each, the form ip2BytaArray() reads. Leading
    /// zeros are decimal ("010" is ten, never octal eight), so text a person
    /// typed means the same address wherever it is checked.
    static bool isIp(const QString &ip);
    /// A long number text in `base` (2 to 36), parsed in pieces of
    /// `pieceLength` characters so that each fits an int; 0 for a null text.
    static quint64 StrToULL(const QString &text, int base, int pieceLength);

    /// Local time as "hh:mm:ss.zzz".
    static QString getCurrentTime();
    /// Local date and time as "yyyy-MM-dd hh:mm:ss.zzz".
    static QString getCurrentDateTime();
    /// A Unix time in seconds as local time "yyyy/MM/dd hh:mm:ss".
    static QString utc2String(unsigned int utc);
    /// A duration in seconds as days, hours, minutes and seconds, leading zero units left out: 90061 gives 1天1时1分1秒, 61 gives 1分1秒.
    static QString displayTimeLength(int seconds);
    /// The list entry at `index`, or "数据错误(index)" outside the list; turns a stored option number into its label.
    static QString getItem(QStringList list, int index);
    /// True when two dotted versions are equal number by number, a missing part counting as 0 ("1.2" equals "1.2.0").
    static bool isSameVersion(QString first, QString second);
    /// True when the dotted version `second` is newer than `first`, parts compared as numbers ("1.10" is newer than "1.9").
    static bool isNewVersion(QString first, QString second);

    /// Waits `ms` milliseconds while processing the calling thread's events,
    /// so other slots of the thread may run meanwhile.
    static void msleep(unsigned int ms);

    /// Creates a directory path level by level; "/" and "\\" both separate levels. Existing levels stay.
    static void makeDir(QString path);
    /// Deletes a directory tree (links are removed, never followed); false for
    /// an empty path or when the directory cannot be removed, true when it
    /// does not exist. Parent directories stay.
    static bool delDir(const QString &path);
    /// The top-level object of a JSON file; an empty object when the file is missing, broken or not an object.
    static QJsonObject getJsonFromFile(QString fileName);
    /// Writes "VERSION=<version>" (Latin-1, no line end) to the file VERSION in the working directory.
    static void writeVersion(QString version);
    /// Force-ends every other process whose executable name equals `name`
    /// exactly and waits for them at most 30000 ms; an empty name does
    /// nothing.
    static void exitApp(QString name);
    /// Starts the program at `path`, without arguments, detached from the caller; an empty path does nothing.
    static void startApp(QString path);
};

#endif // PARKLINK_HELPER_H
