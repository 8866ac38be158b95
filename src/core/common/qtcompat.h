#ifndef PARKLINK_QTCOMPAT_H
#define PARKLINK_QTCOMPAT_H

// The few things the code needs that Qt 5.15 and Qt 6 offer differently,
// one function each, so that everything else reads the same on both. For
// the library's own sources, the programs and the tests; not installed.

#include <QByteArray>
#include <QLibraryInfo>
#include <QSerialPortInfo>
#include <QString>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#include <QStringEncoder>
#else
#include <QTextCodec>
#endif

namespace QtCompat {


// Whether another program holds the port by its lock file. Qt 6 has no
// such check: there every port is offered, and a taken one fails to open.
inline bool isPortBusy(const QSerialPortInfo &port)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    Q_UNUSED(port)
    return false;
#else
    return port.isBusy();
#endif
}

// Character sets by their C library name (nl_langinfo(CODESET), "GB18030").
inline bool hasCharset(const QByteArray &name)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QStringEncoder(name.constData()).isValid();
#else
    return QTextCodec::codecForName(name) != nullptr;
#endif
}

// Text in the named character set; UTF-8 when hasCharset(name) is false.
inline QByteArray encodeText(const QByteArray &name, const QString &text)
{
    if (!hasCharset(name))
        return text.toUtf8();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringEncoder encoder(name.constData());
    return encoder(text);
#else
    return QTextCodec::codecForName(name)->fromUnicode(text);
#endif
}

inline QString decodeText(const QByteArray &name, const QByteArray &bytes)
{
    if (!hasCharset(name))
        return QString::fromUtf8(bytes);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringDecoder decoder(name.constData());
    return decoder(bytes);
#else
    return QTextCodec::codecForName(name)->toUnicode(bytes);
#endif
}

// Whether QFile and QString::toLocal8Bit() can take another character set
// than UTF-8 (Qt 5), or always use UTF-8 (Qt 6 on Unix).
constexpr bool fileNamesFollowLocale = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

// Makes the named character set the one of QFile's names and of
// QString::toLocal8Bit() where Qt allows it (fileNamesFollowLocale).
inline void useForFileNames(const QByteArray &name)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    Q_UNUSED(name)
#else
    if (QTextCodec *codec = QTextCodec::codecForName(name))
        QTextCodec::setCodecForLocale(codec);
#endif
}

// Where Qt's own translations are installed (qtbase_zh_CN.qm).
inline QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace QtCompat

#endif // PARKLINK_QTCOMPAT_H
