#ifndef PARKLINK_CLI_LOCALETEXT_H
#define PARKLINK_CLI_LOCALETEXT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The character set of the person's locale, for what parklink reads from
// its command line and writes as text. Qt takes UTF-8 whatever the
// locale says; a GB18030 terminal, and file names in it, need the
// locale's own. Qt 6 keeps file names in UTF-8 whatever it is told, so
// there only the texts follow the locale.
class LocaleText
{
public:
    // Takes the locale's character set for texts, and for file names where
    // Qt allows it, when it is neither UTF-8 nor plain ASCII. Call after
    // the application object has set the locale up.
    static void useLocaleCodec();
    // The arguments after the program name, decoded as file names are.
    // Throws UsageError for one whose bytes the character set cannot
    // hold: it would name another file than the one meant.
    static QStringList arguments(int argc, char *argv[]);
    // Text for a terminal or a log, in the locale's character set.
    static QByteArray encode(const QString &text);
};

#endif // PARKLINK_CLI_LOCALETEXT_H
