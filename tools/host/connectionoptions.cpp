/*
 * Keeps the command line's connection options as one table, each entry pairing the definition
 * shown in help with a function that writes the value into a ConnectionChoice. Callers look an
 * option up with find, then apply it. choose lets only one connection kind be given. lineOption
 * marks the serial line settings, so that checkCombination, run after all options are applied, can
 * reject them without --serial. Every problem is thrown as UsageError.
 */
#include "connectionoptions.h"

#include <functional>

#include "argcheck.h"

namespace {

using Apply = std::function<void(ConnectionChoice &, const QString &)>;

// One row of the table: its help definition and what giving the option does.
struct ConnectionOption {
    OptionDef definition;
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
// The named values keep Qt's enum numbers, which are not the spoken ones: 1.5 stop bits maps to 3.
const NamedValue STOP_BITS_BY_NAME[] = {
    {"1", 1}, {"1.5", 3}, {"2", 2},
};

// Matches case-insensitively, so --parity EVEN gives 2. Names are collected during the scan, and
// the loop only finishes when nothing matched, so the error lists every allowed name.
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

void choose(ConnectionChoice &choice, ConnectionChoice::Kind kind, const QString &name)
{
    // The default Sim is not explicit, so one connection option is free; a second of any kind
    // fails, even --sim twice. For example, --serial a --tcp h:1 gives "choose one connection:
    // --serial and --tcp are both given".
    if (choice.explicitChoice) {
        throw UsageError{QStringLiteral("choose one connection: %1 and %2 are both given").arg(choice.optionName, name)};
    }
    choice.kind = kind;
    choice.optionName = name;
    choice.explicitChoice = true;
}

Apply peer(ConnectionChoice::Kind kind, const QString &name, bool hostOptional)
{
    // The kind is claimed before the address is parsed; hostOptional is true only for --listen,
    // where a bare port is accepted.
    return [kind, name, hostOptional](ConnectionChoice &choice, const QString &value) {
        choose(choice, kind, name);
        const HostPort address = parseHostPort(value, hostOptional, name);
        choice.host = address.host;
        choice.port = address.port;
    };
}

Apply lineOption(const Apply &set)
{
    // Only the flag is added; checkCombination reads it to require --serial.
    return [set](ConnectionChoice &choice, const QString &value) {
        choice.lineOptions = true;
        set(choice, value);
    };
}

ConnectionOption option(const QString &name, const QString &valueName, const QString &help, Apply apply)
{
    // The second field of the definition is left empty for every connection option.
    return {{name, QString(), valueName, help}, std::move(apply)};
}

const QList<ConnectionOption> &options()
{
    // Built once on the first call; findOption hands out pointers into this static list, so they
    // stay valid.
    static const QList<ConnectionOption> list = {
        option(QStringLiteral("--serial"), QStringLiteral("PORT"),
               QStringLiteral("a serial port, e.g. --serial /dev/ttyUSB0"),
               [](ConnectionChoice &c, const QString &value) {
                   choose(c, ConnectionChoice::Serial, QStringLiteral("--serial"));
                   c.portName = parseSerialPort(value, QStringLiteral("--serial"));
               }),
        option(QStringLiteral("--baud"), QStringLiteral("N"),
               QStringLiteral("  line speed in bit/s (default 57600), e.g. --baud 115200"),
               lineOption([](ConnectionChoice &c, const QString &v) {
                   c.baudRate = int(
                       parseInteger(v, ConnectionChoice::MIN_BAUD, ConnectionChoice::MAX_BAUD, QStringLiteral("--baud")));
               })),
        option(QStringLiteral("--parity"), QStringLiteral("P"),
               QStringLiteral("  none (default), even, odd, space or mark, e.g. --parity even"),
               lineOption([](ConnectionChoice &c, const QString &v) {
                   c.parity = namedValue(PARITIES_BY_NAME, v, QStringLiteral("--parity"));
               })),
        option(QStringLiteral("--data-bits"), QStringLiteral("N"),
               QStringLiteral("  5 to 8 (default 8), e.g. --data-bits 7"),
               lineOption([](ConnectionChoice &c, const QString &v) {
                   c.dataBits = int(parseInteger(v, ConnectionChoice::MIN_DATA_BITS, ConnectionChoice::MAX_DATA_BITS,
                                                 QStringLiteral("--data-bits")));
               })),
        option(QStringLiteral("--stop-bits"), QStringLiteral("N"),
               QStringLiteral("  1 (default), 1.5 or 2, e.g. --stop-bits 2"),
               lineOption([](ConnectionChoice &c, const QString &v) {
                   c.stopBits = namedValue(STOP_BITS_BY_NAME, v, QStringLiteral("--stop-bits"));
               })),
        option(QStringLiteral("--wired"), QString(),
               QStringLiteral("  the port is a cable to a station: answer its reports, e.g. --wired"),
               lineOption([](ConnectionChoice &c, const QString &) { c.wired = true; })),
        option(QStringLiteral("--tcp"), QStringLiteral("HOST:PORT"),
               QStringLiteral("a station's TCP port, e.g. --tcp 192.168.1.3:10203"),
               peer(ConnectionChoice::Tcp, QStringLiteral("--tcp"), false)),
        option(QStringLiteral("--server"), QStringLiteral("HOST:PORT"),
               QStringLiteral("through the application server, e.g. --server 10.0.0.2:18000"),
               peer(ConnectionChoice::Server, QStringLiteral("--server"), false)),
        option(QStringLiteral("--listen"), QStringLiteral("[ADDR:]PORT"),
               QStringLiteral("wait for stations to dial in, e.g. --listen 18000"),
               peer(ConnectionChoice::Listen, QStringLiteral("--listen"), true)),
        option(QStringLiteral("--wait"), QStringLiteral("S"),
               QStringLiteral("  seconds a station has to dial in (default 60), e.g. --wait 300"),
               [](ConnectionChoice &c, const QString &value) {
                   // --wait is not a line option but keeps its own flag, so checkCombination can
                   // demand --listen for it.
                   c.waitSeconds = int(parseInteger(value, 1, ConnectionChoice::MAX_WAIT_SECONDS, QStringLiteral("--wait")));
                   c.waitGiven = true;
               }),
        option(QStringLiteral("--udp"), QStringLiteral("HOST:PORT"), QStringLiteral("nodes over UDP, e.g. --udp 10.0.0.7:5000"),
               peer(ConnectionChoice::Udp, QStringLiteral("--udp"), false)),
        option(QStringLiteral("--sim"), QString(), QStringLiteral("the built-in simulator (the default), e.g. --sim"),
               [](ConnectionChoice &c, const QString &) { choose(c, ConnectionChoice::Sim, QStringLiteral("--sim")); }),
    };
    return list;
}

const ConnectionOption *findOption(const QString &name)
{
    // A linear search by exact name; an unknown name gives null.
    for (const ConnectionOption &entry : options()) {
        if (entry.definition.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

QList<OptionDef> ConnectionOptions::definitions()
{
    QList<OptionDef> list;
    for (const ConnectionOption &entry : options())
        list << entry.definition;
    return list;
}

const OptionDef *ConnectionOptions::find(const QString &name)
{
    const ConnectionOption *entry = findOption(name);
    return entry == nullptr ? nullptr : &entry->definition;
}

void ConnectionOptions::apply(const QString &name, const QString &value, ConnectionChoice *choice)
{
    const ConnectionOption *entry = findOption(name);
    // Callers pass only names that find() accepted; this assertion holds them to it.
    Q_ASSERT(entry != nullptr);
    entry->apply(*choice, value);
}

void ConnectionOptions::addTcpStation(const QString &value, ConnectionChoice *choice)
{
    // Extra --tcp values skip choose(), so repeating --tcp does not count as a second connection;
    // each one still needs a host.
    const HostPort address = parseHostPort(value, false, QStringLiteral("--tcp"));
    choice->moreTcp << ConnectionChoice::Peer{address.host, address.port};
}

void ConnectionOptions::checkCombination(const ConnectionChoice &choice)
{
    // Run once all options are in, since their order is free: --baud 9600 --tcp h:1 fails here,
    // while --baud given before --serial passes.
    if (choice.lineOptions && choice.kind != ConnectionChoice::Serial)
        throw UsageError{QStringLiteral("--baud, --parity, --data-bits, --stop-bits and --wired need --serial PORT")};
    if (choice.waitGiven && choice.kind != ConnectionChoice::Listen)
        throw UsageError{QStringLiteral("--wait needs --listen")};
}
