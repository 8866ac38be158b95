/*
 * Picks once the character set parklink uses for its own text and, where Qt permits, for file
 * names, then decodes command-line arguments and encodes output with it. useLocaleCodec must run
 * first; until it does, localeCharset stays empty, as it also does for UTF-8 and ASCII locales.
 */
#include "localetext.h"

#include <QFile>

#include <langinfo.h>

#include "argcheck.h"
#include "core/common/qtcompat.h"

namespace {
// The locale's character set once useLocaleCodec() took it; empty for UTF-8.
QByteArray localeCharset;

QByteArray fileNameCharset()
{
    return QtCompat::fileNamesFollowLocale && !localeCharset.isEmpty() ? localeCharset : QByteArrayLiteral("UTF-8");
}
} // namespace

void LocaleText::useLocaleCodec()
{
    const QByteArray codeset(nl_langinfo(CODESET));
    // The C locale says ASCII, and Chinese texts would turn into question
    // marks; Qt's UTF-8 serves it better.
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return;
    // A character set Qt has no codec for is left alone, so Qt's UTF-8 default stays in force.
    if (!QtCompat::hasCharset(codeset))
        return;
    localeCharset = codeset;
    QtCompat::useForFileNames(codeset);
}

QStringList LocaleText::arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = QFile::decodeName(bytes);
        // Decoding and then re-encoding must give back the same bytes; any difference means the
        // argument holds bytes the character set cannot represent. i counts from 1, matching the
        // argument's place after the program name.
        if (QFile::encodeName(text) != bytes) {
            throw UsageError{QStringLiteral("argument %1 (\"%2\") is not text in the locale's character set (%3); "
                                            "for a file name in another one, run parklink in a locale that uses it "
                                            "(e.g. LC_ALL=zh_CN.GB18030)")
                                 .arg(i)
                                 .arg(text, QString::fromLatin1(fileNameCharset()))};
        }
        arguments << text;
    }
    return arguments;
}

QByteArray LocaleText::encode(const QString &text)
{
    return QtCompat::encodeText(localeCharset, text);
}
