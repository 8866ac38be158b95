#include "localetext.h"

#include <QFile>
#include <QTextCodec>

#include <langinfo.h>

#include "argcheck.h"

void LocaleText::useLocaleCodec()
{
    const QByteArray codeset(nl_langinfo(CODESET));
    // The C locale says ASCII, and Chinese texts would turn into question
    // marks; Qt's UTF-8 serves it better.
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return;
    if (QTextCodec *codec = QTextCodec::codecForName(codeset))
        QTextCodec::setCodecForLocale(codec);
}

QStringList LocaleText::arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = QFile::decodeName(bytes);
        if (QFile::encodeName(text) != bytes) {
            throw UsageError{QStringLiteral("argument %1 (\"%2\") is not text in the locale's character set (%3); "
                                            "for a file name in another one, run parklink in a locale that uses it "
                                            "(e.g. LC_ALL=zh_CN.GB18030)")
                                 .arg(i)
                                 .arg(text, QString::fromLatin1(QTextCodec::codecForLocale()->name()))};
        }
        arguments << text;
    }
    return arguments;
}

QByteArray LocaleText::encode(const QString &text)
{
    return text.toLocal8Bit();
}
