/*
 * Turns the command-line words into an Invocation. A --help anywhere before "--" wins first: only
 * the command is filled in and the rest is not checked, so help works on a broken line. Otherwise
 * the words are walked once: the first non-option word is the command and later ones are its
 * arguments. Each option is looked up among the connection options, then the global options, then
 * the command's own; its value goes to the connection choice, to the global's apply function, or
 * into inv.options. After the walk checkCombination enforces the rules that span several options
 * and the command's argument count.
 */
#include "commandline.h"

#include <algorithm>
#include <functional>

#include "argcheck.h"
#include "commands.h"
#include "connectionoptions.h"
#include "secretprompt.h"

namespace {

using Apply = std::function<void(Invocation &, const QString &)>;

// A global option's definition together with the function that stores its value in the Invocation.
struct GlobalOption {
    OptionDef definition;
    Apply apply;
};

GlobalOption generalOption(const QString &name, const QString &shortName, const QString &valueName,
                           const QString &help, Apply apply)
{
    return {{name, shortName, valueName, help}, std::move(apply)};
}

const QList<GlobalOption> &options()
{
    // Built once on first use; findGlobal returns pointers into this static list, which stay valid
    // for the life of the program.
    static const QList<GlobalOption> list = {
        generalOption(QStringLiteral("--via"), QString(), QStringLiteral("STATION"),
                      QStringLiteral("reach the node through this station, e.g. --via 1234"),
                      [](Invocation &inv, const QString &value) {
                          // The value must parse as a station id.
                          inv.via = parseDeviceId(DEVICE_STATION, value, QStringLiteral("--via"));
                      }),
        generalOption(QStringLiteral("--timeout"), QString(), QStringLiteral("S"),
                      QStringLiteral("give up when the task has made no progress for S seconds (default 300 "
                                     "with --via, where a station may hold a command for a sleeping node; "
                                     "otherwise the task's own resends decide), e.g. --timeout 60"),
                      [](Invocation &inv, const QString &value) {
                          // Accepts 1 to 86400 seconds; anything else is a usage error.
                          inv.idleSeconds = int(parseInteger(value, 1, 86400, QStringLiteral("--timeout")));
                      }),
        generalOption(QStringLiteral("--pcap"), QString(), QStringLiteral("FILE"),
                      QStringLiteral("also write every frame of the session, damaged ones too, into FILE as "
                                     "pcapng for Wireshark, e.g. monitor --pcap site.pcapng"),
                      [](Invocation &inv, const QString &value) {
                          // An empty file name is refused here rather than when the file is
                          // opened.
                          if (value.isEmpty())
                              throw UsageError{QStringLiteral("--pcap needs a file name")};
                          inv.pcapFile = value;
                      }),
        generalOption(QStringLiteral("--json"), QString(), QString(),
                      QStringLiteral("one JSON object per result, e.g. --json read station 1234"),
                      [](Invocation &inv, const QString &) { inv.json = true; }),
        generalOption(QStringLiteral("--verbose"), QStringLiteral("-v"), QString(),
                      QStringLiteral("also show the raw traffic (time, direction, hex), e.g. -v"),
                      [](Invocation &inv, const QString &) { inv.verbose = true; }),
        generalOption(QStringLiteral("--quiet"), QStringLiteral("-q"), QString(),
                      QStringLiteral("print the results only, e.g. -q"),
                      [](Invocation &inv, const QString &) { inv.quiet = true; }),
        generalOption(QStringLiteral("--help"), QStringLiteral("-h"), QString(),
                      QStringLiteral("this help; COMMAND --help for a command, e.g. read --help"),
                      [](Invocation &inv, const QString &) { inv.help = true; }),
    };
    return list;
}

const GlobalOption *findGlobal(const QString &name)
{
    for (const GlobalOption &entry : options()) {
        // A global without a short form has an empty shortName, which this check keeps from
        // matching.
        if (entry.definition.name == name || (!entry.definition.shortName.isEmpty() && entry.definition.shortName == name))
            return &entry;
    }
    return nullptr;
}

// Matches long names only; before the command word is seen there is no command, so a command's own
// option placed before it is reported as unknown.
const OptionDef *findOwn(const CommandSpec *command, const QString &name)
{
    if (command == nullptr)
        return nullptr;
    for (const OptionDef &definition : command->options) {
        if (definition.name == name)
            return &definition;
    }
    return nullptr;
}

bool isHelpWord(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

// `parklink read --help` must show the help even when the rest of the line
// is incomplete or wrong.
bool helpRequested(const QStringList &arguments, Invocation *invocation)
{
    // Words after "--" are plain arguments, so a literal --help there does not ask for help.
    const int end = arguments.indexOf(QStringLiteral("--"));
    const QStringList words = end < 0 ? arguments : QStringList(arguments.mid(0, end));
    if (std::none_of(words.cbegin(), words.cend(), isHelpWord))
        return false;
    invocation->help = true;
    // The first word that names a command chooses which command's help is shown; with none, the
    // general help applies.
    for (const QString &word : words) {
        if (findCommand(word) != nullptr) {
            invocation->command = word;
            break;
        }
    }
    return true;
}

QString countText(const CommandSpec &command)
{
    return QStringLiteral("usage: parklink %1 %2 (see parklink %1 --help)").arg(command.name, command.synopsis);
}

void checkCombination(const Invocation &inv, const CommandSpec &command)
{
    ConnectionOptions::checkCombination(inv.connection);
    const QString action = inv.args.value(0);
    // Only campaign start, resume and retry and site survey accept several --tcp, one connection
    // per station.
    const bool worksStations =
        (inv.command == QLatin1String("campaign")
         && QStringList{QStringLiteral("start"), QStringLiteral("resume"), QStringLiteral("retry")}.contains(action))
        || (inv.command == QLatin1String("site") && action == QLatin1String("survey"));
    if (!inv.connection.moreTcp.isEmpty() && !worksStations)
        throw UsageError{QStringLiteral("--tcp may be given only once")};
    if (inv.quiet && inv.verbose)
        throw UsageError{QStringLiteral("-q and -v contradict each other; choose one")};
    const int count = inv.args.size();
    // "--password secret" leaves the secret as a word too many.
    if (command.maxArgs >= 0 && count > command.maxArgs && inv.options.contains(QStringLiteral("--password"))) {
        throw UsageError{QStringLiteral("--password takes no value: the password comes from PARKLINK_APN_PASSWORD "
                                        "or the prompt, never from the command line")};
    }
    if (count < command.minArgs || (command.maxArgs >= 0 && count > command.maxArgs))
        throw UsageError{countText(command)};
}

} // namespace

QList<OptionDef> connectionOptions()
{
    return ConnectionOptions::definitions();
}

QList<OptionDef> generalOptions()
{
    QList<OptionDef> definitions;
    for (const GlobalOption &entry : options())
        definitions << entry.definition;
    return definitions;
}

Invocation parseCommandLine(const QStringList &arguments)
{
    Invocation inv;
    // Set before the help check, so even a help invocation carries the password prompt.
    inv.askSecret = readApnPassword;
    if (helpRequested(arguments, &inv))
        return inv;
    const CommandSpec *command = nullptr;
    bool optionsEnded = false;
    QStringList valuesGiven;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString word = arguments.at(i);
        // After "--", every word is a command word or an argument, even one that looks like an
        // option.
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Commands have a --version of their own (the image's version code).
        if (!optionsEnded && command == nullptr && word == QLatin1String("--version")) {
            inv.version = true;
            continue;
        }
        if (optionsEnded || !OptionDef::isOptionWord(word)) {
            if (command == nullptr) {
                command = findCommand(word);
                if (command == nullptr)
                    throw UsageError{QStringLiteral("unknown command \"%1\" (see parklink --help)").arg(word)};
                inv.command = word;
            } else {
                inv.args << word;
            }
            continue;
        }
        const QString name = OptionDef::nameIn(word);
        const OptionDef *connection = ConnectionOptions::find(name);
        const GlobalOption *global = findGlobal(name);
        const OptionDef *own = findOwn(command, name);
        // Connection options win over globals, and globals over the command's own, so a command
        // option sharing a global's name is never reached.
        const OptionDef *definition = connection != nullptr ? connection
                                    : global != nullptr   ? &global->definition
                                                          : own;
        if (definition == nullptr) {
            const QString scope = command == nullptr ? QStringLiteral("parklink")
                                                     : QStringLiteral("parklink %1").arg(command->name);
            throw UsageError{QStringLiteral("unknown option %1 (see %2 --help)").arg(name, scope)};
        }
        // The word differs from its name, so a value was attached to it.
        if (name == QLatin1String("--password") && name != word) {
            throw UsageError{QStringLiteral("the password is never given on the command line: set "
                                            "PARKLINK_APN_PASSWORD or answer the prompt")};
        }
        // Several --tcp are taken here and refused later by the commands
        // that work over one connection.
        const bool anotherTcp = name == QLatin1String("--tcp") && inv.connection.kind == ConnectionChoice::Tcp
                             && valuesGiven.contains(name);
        QStringList onlyThisOne;
        // takeValue may advance i past a separate value word.
        const QString value = definition->takeValue(arguments, &i, anotherTcp ? &onlyThisOne : &valuesGiven);
        if (anotherTcp)
            ConnectionOptions::addTcpStation(value, &inv.connection);
        else if (connection != nullptr)
            ConnectionOptions::apply(name, value, &inv.connection);
        else if (global != nullptr)
            global->apply(inv, value);
        else
            inv.options.insert(name, value);
    }
    // A bare --version needs no command.
    if (command == nullptr && inv.version)
        return inv;
    if (command == nullptr)
        throw UsageError{QStringLiteral("no command given (see parklink --help)")};
    checkCombination(inv, *command);
    return inv;
}
