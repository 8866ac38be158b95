#include "commandline.h"

#include <algorithm>
#include <functional>

#include "argcheck.h"
#include "commands.h"
#include "secretprompt.h"

namespace {

using Apply = std::function<void(Invocation &, const QString &)>;

struct GlobalOption {
    OptionDef definition;
    bool connection;
    Apply apply;
};

struct NamedValue {
    const char *name;
    int value;
};

// Qt serial-port values.
const NamedValue PARITIES_BY_NAME[] = {
    {"none", 0}, {"even", 2}, {"odd", 3}, {"space", 4}, {"mark", 5},
};
const NamedValue STOP_BITS_BY_NAME[] = {
    {"1", 1}, {"1.5", 3}, {"2", 2},
};

template <size_t N>
int namedValue(const NamedValue (&table)[N], const QString &text, const QString &what)
{
    QStringList names;
    for (const NamedValue &entry : table) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
        names << QLatin1String(entry.name);
    }
    throw UsageError{QStringLiteral("%1 must be one of %2, got \"%3\"").arg(what, names.join(QStringLiteral(", ")), text)};
}

void choose(Invocation &inv, ConnectionChoice::Kind kind, const QString &name)
{
    if (inv.connection.explicitChoice) {
        throw UsageError{QStringLiteral("choose one connection: %1 and %2 are both given")
                             .arg(inv.connection.optionName, name)};
    }
    inv.connection.kind = kind;
    inv.connection.optionName = name;
    inv.connection.explicitChoice = true;
}

Apply peer(ConnectionChoice::Kind kind, const QString &name, bool hostOptional)
{
    return [kind, name, hostOptional](Invocation &inv, const QString &value) {
        choose(inv, kind, name);
        const HostPort address = parseHostPort(value, hostOptional, name);
        inv.connection.host = address.host;
        inv.connection.port = address.port;
    };
}

Apply lineOption(std::function<void(ConnectionChoice &, const QString &)> set)
{
    return [set](Invocation &inv, const QString &value) {
        inv.connection.lineOptions = true;
        set(inv.connection, value);
    };
}

GlobalOption connectionOption(const QString &name, const QString &valueName, const QString &help, Apply apply)
{
    return {{name, QString(), valueName, help}, true, std::move(apply)};
}

GlobalOption generalOption(const QString &name, const QString &shortName, const QString &valueName,
                           const QString &help, Apply apply)
{
    return {{name, shortName, valueName, help}, false, std::move(apply)};
}

const QList<GlobalOption> &options()
{
    static const QList<GlobalOption> list = {
        connectionOption(QStringLiteral("--serial"), QStringLiteral("PORT"),
                         QStringLiteral("a serial port, e.g. --serial /dev/ttyUSB0"),
                         [](Invocation &inv, const QString &value) {
                             choose(inv, ConnectionChoice::Serial, QStringLiteral("--serial"));
                             inv.connection.portName = parseSerialPort(value, QStringLiteral("--serial"));
                         }),
        connectionOption(QStringLiteral("--baud"), QStringLiteral("N"),
                         QStringLiteral("  line speed in bit/s (default 57600), e.g. --baud 115200"),
                         lineOption([](ConnectionChoice &c, const QString &v) {
                             c.baudRate = int(parseInteger(v, ConnectionChoice::MIN_BAUD, ConnectionChoice::MAX_BAUD,
                                                           QStringLiteral("--baud")));
                         })),
        connectionOption(QStringLiteral("--parity"), QStringLiteral("P"),
                         QStringLiteral("  none (default), even, odd, space or mark, e.g. --parity even"),
                         lineOption([](ConnectionChoice &c, const QString &v) {
                             c.parity = namedValue(PARITIES_BY_NAME, v, QStringLiteral("--parity"));
                         })),
        connectionOption(QStringLiteral("--data-bits"), QStringLiteral("N"),
                         QStringLiteral("  5 to 8 (default 8), e.g. --data-bits 7"),
                         lineOption([](ConnectionChoice &c, const QString &v) {
                             c.dataBits = int(parseInteger(v, ConnectionChoice::MIN_DATA_BITS, ConnectionChoice::MAX_DATA_BITS,
                                                          QStringLiteral("--data-bits")));
                         })),
        connectionOption(QStringLiteral("--stop-bits"), QStringLiteral("N"),
                         QStringLiteral("  1 (default), 1.5 or 2, e.g. --stop-bits 2"),
                         lineOption([](ConnectionChoice &c, const QString &v) {
                             c.stopBits = namedValue(STOP_BITS_BY_NAME, v, QStringLiteral("--stop-bits"));
                         })),
        connectionOption(QStringLiteral("--wired"), QString(),
                         QStringLiteral("  the port is a cable to a station: answer its reports, e.g. --wired"),
                         lineOption([](ConnectionChoice &c, const QString &) { c.wired = true; })),
        connectionOption(QStringLiteral("--tcp"), QStringLiteral("HOST:PORT"),
                         QStringLiteral("a station's TCP port, e.g. --tcp 192.168.1.3:10203"),
                         peer(ConnectionChoice::Tcp, QStringLiteral("--tcp"), false)),
        connectionOption(QStringLiteral("--server"), QStringLiteral("HOST:PORT"),
                         QStringLiteral("through the application server, e.g. --server 10.0.0.2:18000"),
                         peer(ConnectionChoice::Server, QStringLiteral("--server"), false)),
        connectionOption(QStringLiteral("--listen"), QStringLiteral("[ADDR:]PORT"),
                         QStringLiteral("wait for stations to dial in, e.g. --listen 18000"),
                         peer(ConnectionChoice::Listen, QStringLiteral("--listen"), true)),
        connectionOption(QStringLiteral("--wait"), QStringLiteral("S"),
                         QStringLiteral("  seconds a station has to dial in (default 60), e.g. --wait 300"),
                         [](Invocation &inv, const QString &value) {
                             inv.connection.waitSeconds = int(
                                 parseInteger(value, 1, ConnectionChoice::MAX_WAIT_SECONDS, QStringLiteral("--wait")));
                             inv.connection.waitGiven = true;
                         }),
        connectionOption(QStringLiteral("--udp"), QStringLiteral("HOST:PORT"),
                         QStringLiteral("nodes over UDP, e.g. --udp 10.0.0.7:5000"),
                         peer(ConnectionChoice::Udp, QStringLiteral("--udp"), false)),
        connectionOption(QStringLiteral("--sim"), QString(),
                         QStringLiteral("the built-in simulator (the default), e.g. --sim"),
                         [](Invocation &inv, const QString &) {
                             choose(inv, ConnectionChoice::Sim, QStringLiteral("--sim"));
                         }),
        generalOption(QStringLiteral("--via"), QString(), QStringLiteral("STATION"),
                      QStringLiteral("reach the node through this station, e.g. --via 1234"),
                      [](Invocation &inv, const QString &value) {
                          inv.via = parseDeviceId(DEVICE_STATION, value, QStringLiteral("--via"));
                      }),
        generalOption(QStringLiteral("--timeout"), QString(), QStringLiteral("S"),
                      QStringLiteral("give up when the task has made no progress for S seconds (default 300 "
                                     "with --via, where a station may hold a command for a sleeping node; "
                                     "otherwise the task's own resends decide), e.g. --timeout 60"),
                      [](Invocation &inv, const QString &value) {
                          inv.idleSeconds = int(parseInteger(value, 1, 86400, QStringLiteral("--timeout")));
                      }),
        generalOption(QStringLiteral("--pcap"), QString(), QStringLiteral("FILE"),
                      QStringLiteral("also write every frame of the session, damaged ones too, into FILE as "
                                     "pcapng for Wireshark, e.g. monitor --pcap site.pcapng"),
                      [](Invocation &inv, const QString &value) {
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

QList<OptionDef> specsOf(bool connection)
{
    QList<OptionDef> definitions;
    for (const GlobalOption &entry : options()) {
        if (entry.connection == connection)
            definitions << entry.definition;
    }
    return definitions;
}

const GlobalOption *findGlobal(const QString &name)
{
    for (const GlobalOption &entry : options()) {
        if (entry.definition.name == name || (!entry.definition.shortName.isEmpty() && entry.definition.shortName == name))
            return &entry;
    }
    return nullptr;
}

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

// "-1" is a (negative) number for the command to judge, not an option.
bool isOptionWord(const QString &word)
{
    return word.length() > 1 && word.startsWith(QLatin1Char('-')) && !word.at(1).isDigit();
}

bool isHelpWord(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

// `parklink read --help` must show the help even when the rest of the line
// is incomplete or wrong.
bool helpRequested(const QStringList &arguments, Invocation *invocation)
{
    const int end = arguments.indexOf(QStringLiteral("--"));
    const QStringList words = end < 0 ? arguments : QStringList(arguments.mid(0, end));
    if (std::none_of(words.cbegin(), words.cend(), isHelpWord))
        return false;
    invocation->help = true;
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
    const ConnectionChoice &c = inv.connection;
    if (c.lineOptions && c.kind != ConnectionChoice::Serial)
        throw UsageError{QStringLiteral("--baud, --parity, --data-bits, --stop-bits and --wired need --serial PORT")};
    if (c.waitGiven && c.kind != ConnectionChoice::Listen)
        throw UsageError{QStringLiteral("--wait needs --listen")};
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
    return specsOf(true);
}

QList<OptionDef> generalOptions()
{
    return specsOf(false);
}

Invocation parseCommandLine(const QStringList &arguments)
{
    Invocation inv;
    inv.askSecret = readApnPassword;
    if (helpRequested(arguments, &inv))
        return inv;
    const CommandSpec *command = nullptr;
    bool optionsEnded = false;
    QStringList valuesGiven;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString word = arguments.at(i);
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Commands have a --version of their own (the image's version code).
        if (!optionsEnded && command == nullptr && word == QLatin1String("--version")) {
            inv.version = true;
            continue;
        }
        if (optionsEnded || !isOptionWord(word)) {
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
        const int equals = word.startsWith(QLatin1String("--")) ? word.indexOf(QLatin1Char('=')) : -1;
        const QString name = equals < 0 ? word : word.left(equals);
        const GlobalOption *global = findGlobal(name);
        const OptionDef *own = findOwn(command, name);
        const OptionDef *definition = global != nullptr ? &global->definition : own;
        if (definition == nullptr) {
            const QString scope = command == nullptr ? QStringLiteral("parklink")
                                                     : QStringLiteral("parklink %1").arg(command->name);
            throw UsageError{QStringLiteral("unknown option %1 (see %2 --help)").arg(name, scope)};
        }
        QString value;
        // One value each: a second one would silently win over the first.
        if (!definition->valueName.isEmpty()) {
            if (valuesGiven.contains(definition->name))
                throw UsageError{QStringLiteral("%1 may be given only once").arg(definition->name)};
            valuesGiven << definition->name;
        }
        if (definition->valueName.isEmpty()) {
            if (equals >= 0 && name == QLatin1String("--password")) {
                throw UsageError{QStringLiteral("the password is never given on the command line: set "
                                                "PARKLINK_APN_PASSWORD or answer the prompt")};
            }
            if (equals >= 0)
                throw UsageError{QStringLiteral("%1 takes no value").arg(name)};
        } else if (equals >= 0) {
            value = word.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // "--name --password" is a forgotten value, not a name.
            if (isOptionWord(arguments.at(i + 1))) {
                throw UsageError{QStringLiteral("%1 needs a value, got the option %2 (write %1=VALUE for a value "
                                                "that begins with -)")
                                     .arg(name, arguments.at(i + 1))};
            }
            value = arguments.at(++i);
        } else {
            throw UsageError{QStringLiteral("%1 needs a value: %1 %2").arg(name, definition->valueName)};
        }
        if (global != nullptr)
            global->apply(inv, value);
        else
            inv.options.insert(name, value);
    }
    if (command == nullptr && inv.version)
        return inv;
    if (command == nullptr)
        throw UsageError{QStringLiteral("no command given (see parklink --help)")};
    checkCombination(inv, *command);
    return inv;
}
