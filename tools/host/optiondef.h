#ifndef PARKLINK_HOST_OPTIONDEF_H
#define PARKLINK_HOST_OPTIONDEF_H

#include <QList>
#include <QString>
#include <QStringList>

// One option of a parklink program, as --help shows it and as it is read
// from the program's words: "--name VALUE" or "--name=VALUE", a switch
// without a value.
struct OptionDef {
    QString name;        // "--baud"
    QString shortName;   // "-v", or empty
    QString valueName;   // "N"; empty for a switch
    QString help;

    // Its line in --help, the help text aligned with the others'.
    QString helpLine() const;
    static QString helpBlock(const QList<OptionDef> &options);
    // A line of help: `text` in a column of its own, on the next line when
    // `head` reaches into it.
    static QString helpRow(const QString &head, int column, const QString &text);

    // "-1" is a (negative) number for the command to judge, not an option.
    static bool isOptionWord(const QString &word);
    // The name in "--name=VALUE", or the word itself.
    static QString nameIn(const QString &word);
    // This option's value, read at arguments[*i]: after the "=", or the
    // next word (*i moves on to it); empty for a switch. A value given
    // once already (its option's name in `given`) is refused, since the
    // second would silently win; the name is added to `given`. Throws
    // UsageError for a missing value or a switch given one.
    QString takeValue(const QStringList &arguments, int *i, QStringList *given) const;
};

#endif // PARKLINK_HOST_OPTIONDEF_H
