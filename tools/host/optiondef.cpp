/*
 * Formats the option lines of --help and reads option values out of a program's words, throwing
 * UsageError when an option is misused. helpLine builds the names column and hands it to helpRow,
 * which starts every help text at column 26. takeValue takes a value from after the "=" or from
 * the next word, and records the option's name in the caller's list so that a second value for it
 * is refused.
 */
#include "optiondef.h"

#include "argcheck.h"

namespace {

constexpr int HELP_COLUMN = 26;

// Only a long option ("--") is split at its first "="; for a short option such as "-v=x" this
// gives -1, so the whole word counts as its name.
int equalsIn(const QString &word)
{
    return word.startsWith(QLatin1String("--")) ? word.indexOf(QLatin1Char('=')) : -1;
}

} // namespace

QString OptionDef::helpLine() const
{
    QString names = shortName.isEmpty() ? name : shortName + QStringLiteral(", ") + name;
    if (!valueName.isEmpty())
        names += QLatin1Char(' ') + valueName;
    return helpRow(QStringLiteral("  ") + names, HELP_COLUMN, help);
}

QString OptionDef::helpBlock(const QList<OptionDef> &options)
{
    QString text;
    for (const OptionDef &definition : options)
        text += definition.helpLine();
    return text;
}

QString OptionDef::helpRow(const QString &head, int column, const QString &text)
{
    // A head of 26 characters or more puts the text on its own line, indented by 26 spaces; "
    // --baud N" (10 characters) is padded to 26 instead.
    if (head.length() >= column)
        return head + QStringLiteral("\n") + QString(column, QLatin1Char(' ')) + text + QLatin1Char('\n');
    return head.leftJustified(column) + text + QLatin1Char('\n');
}

bool OptionDef::isOptionWord(const QString &word)
{
    // "-1" and "-5" start with a digit after the dash and so are values; a lone "-" is too short
    // to be an option.
    return word.length() > 1 && word.startsWith(QLatin1Char('-')) && !word.at(1).isDigit();
}

QString OptionDef::nameIn(const QString &word)
{
    const int equals = equalsIn(word);
    return equals < 0 ? word : word.left(equals);
}

QString OptionDef::takeValue(const QStringList &arguments, int *i, QStringList *given) const
{
    const QString word = arguments.at(*i);
    const int equals = equalsIn(word);
    // A switch is not entered in `given`, so repeating a switch is accepted.
    if (valueName.isEmpty()) {
        if (equals >= 0)
            throw UsageError{QStringLiteral("%1 takes no value").arg(name)};
        return QString();
    }
    // Checked before anything is consumed, so a repeated option fails with *i unchanged.
    if (given->contains(name))
        throw UsageError{QStringLiteral("%1 may be given only once").arg(name)};
    *given << name;
    if (equals >= 0)
        return word.mid(equals + 1);
    if (*i + 1 >= arguments.size())
        throw UsageError{QStringLiteral("%1 needs a value: %1 %2").arg(name, valueName)};
    // "--name --password" is a forgotten value, not a name.
    const QString next = arguments.at(*i + 1);
    if (isOptionWord(next)) {
        throw UsageError{QStringLiteral("%1 needs a value, got the option %2 (write %1=VALUE for a value "
                                        "that begins with -)")
                             .arg(name, next)};
    }
    // Moves the caller's index onto the value word, so the caller's loop goes on after it.
    ++*i;
    return next;
}
