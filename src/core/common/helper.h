#ifndef PARKLINK_HELPER_H
#define PARKLINK_HELPER_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Stateless conversions between bytes and the text forms used everywhere
// (IDs, hex dumps, addresses, versions, times), the frame checksums, and a
// few file and process utilities for the host.
class Helper
{
public:
    Helper() = delete;

    // Checksums
    static unsigned char xorCheck(const QByteArray &data);
    static QByteArray crcCheck(const QByteArray &data);

    // Hex and byte conversions
    static QString byteArray2String(const QByteArray &data);
    static QString byteArray2Text(const QByteArray &data);
    static QByteArray string2ByteArray(const QString &text);
    static QByteArray text2ByteArray(const QString &text);
    static QString deleteAllSpace(const QString &text);
    static unsigned int byteArray2Uint(QByteArray data);
    static QByteArray uint2ByteArray(unsigned int value, int length);
    static QString addSpace(QString text, int width);

    // Network and numbers
    static QString byteArray2Ip(const QByteArray &data);
    static QByteArray ip2BytaArray(const QString &ip);
    // True for exactly four dot-separated decimal numbers from 0 to 255 of
    // one to three ASCII digits each, the form ip2BytaArray reads. Leading
    // zeros are decimal ("010" is ten, never octal eight), so text a person
    // typed means the same address wherever it is checked.
    static bool isIp(const QString &ip);
    static quint64 StrToULL(const QString &text, int base, int pieceLength);

    // Time and text
    static QString getCurrentTime();
    static QString getCurrentDateTime();
    static QString utc2String(unsigned int utc);
    static QString displayTimeLength(int seconds);
    static QString getItem(QStringList list, int index);
    static bool isSameVersion(QString first, QString second);
    static bool isNewVersion(QString first, QString second);

    // Waiting without blocking the event loop
    static void msleep(unsigned int ms);

    // Files and processes, offered to the host
    static void makeDir(QString path);
    static bool delDir(const QString &path);
    static QJsonObject getJsonFromFile(QString fileName);
    static void writeVersion(QString version);
    static void exitApp(QString name);
    static void startApp(QString path);
};

#endif // PARKLINK_HELPER_H
