/*
 * Turns the window's command-line words into a StartOptions value and throws UsageError at the
 * first mistake. Every word must be an option. Its name is looked up among the connection options
 * shared with parklink first, then among the window's own four. The value taken with it goes to
 * ConnectionOptions::apply or to applyOwn. Help is checked before anything else, so it wins over
 * any error on the line. After the loop, the connection is checked as a whole and the screenshot
 * tour is held to the simulator.
 */
#include "startoptions.h"

#include <algorithm>

#include "argcheck.h"
#include "connectionoptions.h"
#include "language.h"

namespace {

const OptionDef LANGUAGE{QStringLiteral("--language"), QString(), QStringLiteral("CODE"),
                         QStringLiteral("en or zh_CN for this run, whatever the Language menu says, e.g. --language en")};
const OptionDef SCREENSHOTS{QStringLiteral("--screenshots"), QString(), QStringLiteral("DIR"),
                            QStringLiteral("walk through the main views on the built-in simulator, save a PNG of "
                                           "each into DIR, then quit")};
const OptionDef HELP{QStringLiteral("--help"), QStringLiteral("-h"), QString(), QStringLiteral("this help")};
const OptionDef VERSION{QStringLiteral("--version"), QString(), QString(), QStringLiteral("the version")};

// The table findOwn searches. helpText names the same four definitions in a list of its own, so an
// option added here must be added there too.
const OptionDef *const OWN_OPTIONS[] = {&LANGUAGE, &SCREENSHOTS, &HELP, &VERSION};

const OptionDef *findOwn(const QString &name)
{
    for (const OptionDef *definition : OWN_OPTIONS) {
        // The isEmpty check keeps an option without a short name from matching an empty name.
        if (definition->name == name || (!definition->shortName.isEmpty() && definition->shortName == name))
            return definition;
    }
    return nullptr;
}

// Accepts only a code that Language::choices() lists, passing over the choice with an empty code.
// Any other text, an empty one included, throws with the accepted codes joined by ", " in the
// message.
QString languageCode(const QString &text)
{
    QStringList codes;
    for (const Language::Choice &choice : Language::choices()) {
        if (choice.code.isEmpty())
            continue;
        if (choice.code == text)
            return text;
        codes << choice.code;
    }
    throw UsageError{QStringLiteral("--language must be one of %1, got \"%2\"").arg(codes.join(QStringLiteral(", ")), text)};
}

// Dispatches on the definition's address, since each option is one of the constants above. HELP
// needs no branch because parse returns before its loop whenever help is on the line.
void applyOwn(StartOptions &options, const OptionDef &definition, const QString &value)
{
    if (&definition == &LANGUAGE) {
        options.language = languageCode(value);
    } else if (&definition == &SCREENSHOTS) {
        // An empty value is refused here rather than left to mean that no tour was asked for.
        if (value.isEmpty())
            throw UsageError{QStringLiteral("--screenshots needs a directory")};
        options.screenshotDirectory = value;
    } else if (&definition == &VERSION) {
        options.version = true;
    }
}

bool isHelpWord(const QString &word)
{
    return word == HELP.name || word == HELP.shortName;
}

} // namespace

StartOptions StartOptions::parse(const QStringList &arguments)
{
    StartOptions options;
    // The help, even when the rest of the line is wrong.
    if (std::any_of(arguments.cbegin(), arguments.cend(), isHelpWord)) {
        options.help = true;
        return options;
    }
    // Kept over the whole line and handed to every takeValue call.
    QStringList valuesGiven;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString word = arguments.at(i);
        if (!OptionDef::isOptionWord(word))
            throw UsageError{QStringLiteral("unexpected word \"%1\": the window takes options only (see parklink-gui --help)")
                                 .arg(word)};
        const QString name = OptionDef::nameIn(word);
        const OptionDef *connection = ConnectionOptions::find(name);
        const OptionDef *own = findOwn(name);
        // A name found in both tables is treated as a connection option.
        const OptionDef *definition = connection != nullptr ? connection : own;
        if (definition == nullptr)
            throw UsageError{QStringLiteral("unknown option %1 (see parklink-gui --help)").arg(name)};
        // The index is passed by pointer, so a value read from the following word can be stepped
        // over and the loop's ++i lands on the next option.
        const QString value = definition->takeValue(arguments, &i, &valuesGiven);
        if (connection != nullptr)
            ConnectionOptions::apply(name, value, &options.connection);
        else
            applyOwn(options, *own, value);
    }
    // Checked only after every word is read, so the order of the options on the line does not
    // matter.
    ConnectionOptions::checkCombination(options.connection);
    // For example, "--screenshots shots --tcp host:port" throws here, while the same line with
    // --sim passes.
    if (!options.screenshotDirectory.isEmpty() && options.connection.kind != ConnectionChoice::Sim)
        throw UsageError{QStringLiteral("the screenshot tour runs against the built-in simulator only")};
    return options;
}

// Built from the same OptionDef values the parser uses, so the names, value words and descriptions
// shown match what parse accepts.
QString StartOptions::helpText()
{
    return QStringLiteral("Usage: parklink-gui [CONNECTION] [OPTIONS]\n"
                          "\n"
                          "The parklink desktop field tool. Without a connection it opens on the last one, and on\n"
                          "the built-in simulator, connected, the first time; with one, it connects to it at start.\n"
                          "\n"
                          "Connection (choose one; the same as parklink's):\n")
        + OptionDef::helpBlock(ConnectionOptions::definitions()) + QStringLiteral("\nOptions:\n")
        + OptionDef::helpBlock({LANGUAGE, SCREENSHOTS, HELP, VERSION})
        + QStringLiteral("\n"
                         "A mistake on the command line is told in one line on standard error, with exit\n"
                         "status 64, and no window opens.\n"
                         "\n"
                         "Examples:\n"
                         "  parklink-gui --serial /dev/ttyUSB0 --wired\n"
                         "  parklink-gui --tcp 192.168.1.3:10203\n"
                         "  parklink-gui --listen 18000\n"
                         "  parklink-gui --sim --language zh_CN\n");
}
