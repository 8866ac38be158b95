/*
 * Turns the simulator's command line into a SimConfig, an exit delay and an outcome. parse
 * declares every option and lets QCommandLineParser read them, then stops early for help or
 * version. It then runs the helpers in a fixed order: it refuses repeats and mixed verbosity, and
 * readFlags reads config files before flags so the command line wins. markSilent and addParking
 * need the devices already in config, and checks of the whole config come last. Each helper
 * returns false with message filled in, and parse then answers FAILED.
 */
#include "simcommandline.h"

#include <QCommandLineParser>

#include "simsettings.h"

namespace {

// Ties a device option's name to the device type that addDevice is given for each of its values.
struct DeviceFlag {
    const char *name;
    DeviceType type;
};

// Devices are added in this order: every --station value, then every --node, then every --dtu.
const DeviceFlag DEVICE_FLAGS[] = {
    {"station", DEVICE_STATION},
    {"node", DEVICE_NODE},
    {"dtu", DEVICE_DTU},
};

// Returned verbatim by helpText for -h and --help; the parser's own descriptions are left empty.
const char HELP_TEXT[] = R"(Usage: parklink-sim [options]

Simulated parking stations, nodes and DTUs that speak the device protocol
over real transports, for hosts to talk to when no hardware is at hand.

Devices (each option may be repeated):
  --station ID          a base station, 4 hex digits (1234)
  --node ID[@STATION]   a node, 6 hex digits; with @STATION it is reached
                        through that station (0A1B2C@1234), without it
                        directly (0D0E0F)
  --dtu ID              a DTU, 6 hex digits
  --silent ID           the device(s) with this ID hear everything and
                        answer nothing
  --parking NODE=SCRIPT the node reports its space changing as scripted:
                        free, occupied, staying or passing, each @ the time
                        in ms after the start (0A1B2C=occupied@2000,free@5000);
                        a node behind a station reports through it
  --config FILE         a JSON file with devices and settings (see below);
                        options given on the command line win over it

Transports (at least one; several may be open at once):
  --tcp-listen PORT     hosts connect here (a host's TCP client in direct
                        mode); every direct device answers on it
  --tcp-connect HOST:PORT
                        every station dials the host's TCP server, each on
                        its own connection, registers, reports, and dials
                        again when the connection drops
  --udp PORT            datagrams; answers go to the sender of the last
                        datagram, so a direct node's own transmissions start
                        once the host has sent something
  --pty                 creates a pseudo-terminal pair and prints the path
                        of the end a host opens as its serial port
  --wired               the pseudo-terminal is a cable: stations report on
                        it and expect the host's automatic answers
  --app-server PORT     plays the application server for a host's TCP
                        client in server mode: it takes the subscribe (0xFF)
                        and forward (0xFD) frames, delivers the inner frame
                        to the named station and returns its answers
  --bind ADDRESS        IPv4 or IPv6 address the listening transports use
                        (default 127.0.0.1)
  Each transport option may be given once.

Faults, applied to every frame the simulator sends:
  --drop P              drop a frame with probability P (0 to 1)
  --corrupt P           flip one byte of a frame with probability P
  --delay MS            deliver every frame MS milliseconds late
  --split               deliver the bytes in random chunks of 1 to 7 bytes
  --seed N              seed of the fault and scan randomness (default:
                        random)

Timing (milliseconds):
  --node-heartbeat MS   a node transmits a heartbeat (0xA2) this often,
                        directly or forwarded by a reporting station; 0
                        never (default 5000; per node in the file)
  --listen-window MS    a direct node hears the host for this long after
                        each transmission, which is when a host in answer
                        mode sends its command; 0 always (default 1000)
  --report-period MS    a reporting station sends a heartbeat (0x12) and a
                        time request (0x11) this often; 0 never (default
                        30000)
  --answer-timeout MS   a report without the host's answer after this long
                        is a problem (default 3000)
  --upgrade-retry MS    a device asks again for a firmware packet that has
                        not come after this long (default 1000)

Output:
  -v, --verbose         more detail per frame (repeatable): the frame bytes,
                        then the decoded frame text
  -q, --quiet           only problems and the transport endpoints
  --verbosity N         0 problems only, 1 one line per frame in (<-) and out
                        (->) with the library's summary (default), 2 with
                        the bytes, 3 with the decoded text
  --exit-after MS       stop after MS milliseconds (1 or more; without it
                        the simulator runs until stopped)
  -h, --help            this text
  --version             the simulator's version

What the devices do:
  Stations: the 116-byte parameter block (read 0x52 from 0, write 0x53 at
  12..83), the running-status block at 1024 (60 bytes), the APN block at
  180 (76 bytes), registers 512 to 523 (restart 512, frequency scan 513,
  network sleep 516, upgrade notice 519) and the node list: a write of three
  zero bytes to 768 restarts it, a read of 20 bytes at 768 returns the
  remaining records one frame each and then the all-zero end record, and a
  4-byte write at 768 adds (0x20), deletes (0x10) or clears the state bits
  (0x01, 0x04, 0x08) of a node. A station acknowledges a relayed command
  (0x68) with a 0x68 frame, hands it to its node and forwards the node's
  answer wrapped in 0x60. Over --tcp-connect and a --wired pty a station
  registers (0x10), sends heartbeats and time requests, and checks the
  host's automatic answers; missing or wrong answers are problems. There
  it also forwards (0x60) its nodes' heartbeats and scripted parking
  changes as they happen.
  Nodes: the parameter block (read 0xF2 from 0, write 0xF3 at 8..84), the
  status block at 1024 (42 bytes), registers 0x070 to 0x08B and 0x200 to
  0x43A (restart 0x200, parking-state correction 0x201, wake 0x202, sleep
  0x204, upgrade notice 0x207). A node keeps its PCB version (parameter
  byte 8) whatever a write puts there, as the factory set it on hardware.
  DTUs: the 30-byte block (read 0xD2 from 0, write 0xD3 at 12..31), the
  interface status (0xDA) and restart (0xD4).
  Every device: a write changes the register image, so a later read shows
  it; a write outside the writable ranges gets no answer; a write of a new
  ID takes effect at once (the answer comes from the new ID); a read of 12
  bytes from register 0 (an ID scan) is answered by every device of the
  kind. After an upgrade notice a station or node asks for firmware packets
  by index (code by the notice's mode: 0x5A..0x5D, 0xFA, 0xFB), asks again
  when a packet is late or skipped, and finishes with kind 3; its firmware
  registers then show the new version and size. A DTU acknowledges every
  packet the host pushes (0xD6, 0xDE).

Configuration file (JSON object; every key optional):
  {
    "stations": [{"id": "1234", "serial": "0001", "appVersion": "010210",
                  "bootVersion": "010000", "silent": false,
                  "registers": {"516": "00 5A", "0x0400": "00000010"}}],
    "nodes":    [{"id": "0A1B2C", "station": "1234", "heartbeatMs": 2000,
                  "parking": "occupied@2000,free@5000"}],
    "dtus":     [{"id": "112233"}],
    "bind": "127.0.0.1", "tcpListen": 5000, "tcpConnect": "127.0.0.1:6000",
    "udp": 5001, "pty": true, "wired": false, "appServer": 5002,
    "drop": 0.2, "corrupt": 0.0, "delayMs": 0, "split": false, "seed": 7,
    "nodeHeartbeatMs": 5000, "listenWindowMs": 1000,
    "reportPeriodMs": 30000, "answerTimeoutMs": 3000,
    "upgradeRetryMs": 1000, "upgradeRetries": 60, "reconnectMs": 1000,
    "verbosity": 1
  }
  "registers" lays hex bytes over a device's default image from the given
  address (decimal or 0x hex).

Exit status: 0 done, 1 a transport could not be opened, 2 bad options or
configuration, 3 the host's automatic answers were missing or wrong, 4 the
output could not be written (a closed pipe, a full disk).
)";

// Stores text in message and returns false, so a check can read ok || fail(...).
bool fail(QString *message, const QString &text)
{
    *message = text;
    return false;
}

// toInt refuses empty text, any stray character and values beyond int, so "5s" gives: bad value
// "5s" for --exit-after: expected a whole number. On failure *value holds the 0 that toInt
// returns.
bool readInt(const QString &name, const QString &text, int *value, QString *message)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok || fail(message, QStringLiteral("bad value \"%1\" for --%2: expected a whole number").arg(text, name));
}

bool readFlags(const QCommandLineParser &parser, SimConfig *config, QString *message)
{
    // Files load first, in the order given, so every later step here overrides what they set.
    for (const QString &file : parser.values(QStringLiteral("config"))) {
        if (!config->loadFile(file, message))
            return false;
    }
    for (const DeviceFlag &flag : DEVICE_FLAGS) {
        for (const QString &entry : parser.values(QLatin1String(flag.name))) {
            // A false from addDevice stops the parse with the message it left.
            if (!config->addDevice(flag.type, entry, message))
                return false;
        }
    }
    for (const SimIntSetting &flag : SIM_INT_SETTINGS) {
        // Entries without a flag can be set only from a file, so they are skipped here as they are
        // in parse.
        if (!flag.flag)
            continue;
        const QString name = QLatin1String(flag.flag);
        // The pointer to member writes straight into the config field that the table entry names.
        if (parser.isSet(name) && !readInt(name, parser.value(name), &(config->*flag.member), message))
            return false;
    }
    for (const SimRateSetting &flag : SIM_RATE_SETTINGS) {
        const QString name = QLatin1String(flag.key);
        // ok stays true when the option is absent; only a given value that does not parse as a
        // number fails here.
        bool ok = true;
        if (parser.isSet(name))
            config->*flag.member = parser.value(name).toDouble(&ok);
        if (!ok)
            return fail(message, QStringLiteral("bad value \"%1\" for --%2: expected a number from 0 to 1")
                                     .arg(parser.value(name), name));
    }
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // toUInt refuses negative numbers and values past unsigned int, as well as non-digits.
        config->seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok)
            return fail(message, QStringLiteral("bad value \"%1\" for --seed").arg(parser.value(QStringLiteral("seed"))));
    }
    // tcp-connect and bind replace the file's value only when they are given.
    if (parser.isSet(QStringLiteral("tcp-connect")))
        config->tcpConnect = parser.value(QStringLiteral("tcp-connect"));
    if (parser.isSet(QStringLiteral("bind")))
        config->bindAddress = parser.value(QStringLiteral("bind"));
    // These switches are ORed with the file's value, so the command line can turn one on but never
    // off.
    config->pty = config->pty || parser.isSet(QStringLiteral("pty"));
    config->wired = config->wired || parser.isSet(QStringLiteral("wired"));
    config->split = config->split || parser.isSet(QStringLiteral("split"));
    if (parser.isSet(QStringLiteral("quiet")))
        config->verbosity = 0;
    // optionNames lists an option once for each time it was given, so -v -v adds two to the file's
    // or default level. The level is capped at 3, e.g. level 2 with -v -v gives 3.
    for (const QString &option : parser.optionNames()) {
        if (option == QLatin1String("v") || option == QLatin1String("verbose"))
            config->verbosity = qMin(3, config->verbosity + 1);
    }
    return true;
}

// -q, -v and --verbosity each set how much is logged; together they would
// leave the user guessing which of them won.
bool refuseMixedVerbosity(const QCommandLineParser &parser, QString *message)
{
    // Counts options, not occurrences, so -v -v still counts as one.
    int given = 0;
    for (const char *name : {"quiet", "verbose", "verbosity"})
        given += parser.isSet(QLatin1String(name)) ? 1 : 0;
    return given <= 1 || fail(message, QStringLiteral("give only one of -q, -v and --verbosity"));
}

// Every option with a value names one setting, except the device lists;
// a second value would silently win over the first.
bool refuseRepeats(const QCommandLineParser &parser, QString *message)
{
    // These options add to lists, so repeating them is allowed.
    static const QStringList repeatable = {QStringLiteral("station"), QStringLiteral("node"), QStringLiteral("dtu"),
                                           QStringLiteral("silent"), QStringLiteral("config"),
                                           QStringLiteral("parking")};
    for (const QString &name : parser.optionNames()) {
        // Switches carry no value, so values() is empty for them and a repeated --pty or -v
        // passes.
        if (!repeatable.contains(name) && parser.values(name).size() > 1)
            return fail(message, QStringLiteral("--%1 may be given only once").arg(name));
    }
    return true;
}

bool markSilent(const QStringList &ids, SimConfig *config, QString *message)
{
    for (const QString &id : ids) {
        bool found = false;
        for (SimDeviceConfig &device : config->devices) {
            // The given ID is upper-cased before the comparison, so 0a1b2c finds 0A1B2C. Every
            // device with that ID is marked, and a single unmatched ID fails the whole list.
            if (device.id == id.toUpper()) {
                device.silent = true;
                found = true;
            }
        }
        if (!found)
            return fail(message, QStringLiteral("--silent %1: no such device").arg(id));
    }
    return true;
}

bool addParking(const QStringList &entries, SimConfig *config, QString *message)
{
    for (const QString &entry : entries) {
        // The node ID is the text before the first '='; the script is all the text after it, any
        // further '=' included.
        const QString id = entry.section(QLatin1Char('='), 0, 0).toUpper();
        SimDeviceConfig *node = nullptr;
        for (SimDeviceConfig &device : config->devices) {
            // Only nodes match, and if several nodes share the ID, the last one gets the script.
            if (device.type == DEVICE_NODE && device.id == id)
                node = &device;
        }
        if (node == nullptr)
            return fail(message, QStringLiteral("--parking %1: no such node").arg(entry));
        // A false from parseScript ends the parse with the message it left.
        if (!SimParkingStep::parseScript(entry.section(QLatin1Char('='), 1), &node->parking, message))
            return false;
    }
    return true;
}

} // namespace

SimCommandLine::Outcome SimCommandLine::parse(const QStringList &arguments)
{
    // Sets message and yields FAILED, for the checks made in parse itself rather than in a helper.
    auto failure = [this](const QString &text) {
        message = text;
        return FAILED;
    };
    QCommandLineParser parser;
    for (const char *name : {"station", "node", "dtu", "silent", "parking", "config", "tcp-connect", "bind", "seed", "exit-after"})
        parser.addOption({QLatin1String(name), QString(), QStringLiteral("value")});
    for (const SimIntSetting &flag : SIM_INT_SETTINGS) {
        if (flag.flag)
            parser.addOption({QLatin1String(flag.flag), QString(), QStringLiteral("value")});
    }
    for (const SimRateSetting &flag : SIM_RATE_SETTINGS)
        parser.addOption({QLatin1String(flag.key), QString(), QStringLiteral("value")});
    // These are declared without a value, so they can only be set or not set.
    for (const char *name : {"pty", "wired", "split"})
        parser.addOption({QLatin1String(name), QString()});
    parser.addOption({{QStringLiteral("v"), QStringLiteral("verbose")}, QString()});
    parser.addOption({{QStringLiteral("q"), QStringLiteral("quiet")}, QString()});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});

    parser.addOption({QStringLiteral("version"), QString()});

    // QCommandLineParser takes the first element as the program name, so one is put before the
    // arguments.
    if (!parser.parse(QStringList{QStringLiteral("parklink-sim")} + arguments))
        return failure(parser.errorText());
    // Help and version win over every other option, but only once all the arguments parse.
    if (parser.isSet(QStringLiteral("help")))
        return HELP;
    if (parser.isSet(QStringLiteral("version")))
        return VERSION;
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    // Order matters here. The repeat and verbosity checks run before anything is written to
    // config. silent and parking run after readFlags so that the devices from files and flags
    // already exist, and the first false stops the chain.
    if (!refuseRepeats(parser, &message) || !refuseMixedVerbosity(parser, &message)
        || !readFlags(parser, &config, &message)
        || !markSilent(parser.values(QStringLiteral("silent")), &config, &message)
        || !addParking(parser.values(QStringLiteral("parking")), &config, &message))
        return FAILED;
    // This is empty when the option is absent, and then it is not read.
    const QString exitAfter = parser.value(QStringLiteral("exit-after"));
    // A whole number below 1, such as 0 or -5, gets the same message as text that is not a number.
    if (parser.isSet(QStringLiteral("exit-after"))
        && (!readInt(QStringLiteral("exit-after"), exitAfter, &exitAfterMs, &message) || exitAfterMs < 1))
        return failure(QStringLiteral("bad value \"%1\" for --exit-after: expected milliseconds from 1 on")
                           .arg(exitAfter));
    // validate answers an empty string when it finds nothing wrong.
    const QString problem = config.validate();
    if (!problem.isEmpty())
        return failure(problem);
    if (config.devices.isEmpty())
        return failure(QStringLiteral("no device: give --station, --node or --dtu"));
    // A negative port means that transport is off, so at least one port, the pty or a tcp-connect
    // target must come from the flags or the file.
    if (config.tcpListenPort < 0 && config.udpPort < 0 && config.appServerPort < 0 && !config.pty
        && config.tcpConnect.isEmpty())
        return failure(QStringLiteral("no transport: give --tcp-listen, --tcp-connect, --udp, --pty or --app-server"));
    // --wired only describes the pty, so it needs --pty from the flags or the file.
    if (config.wired && !config.pty)
        return failure(QStringLiteral("--wired describes the pseudo-terminal: give --pty too"));
    return RUN;
}

QString SimCommandLine::helpText()
{
    // HELP_TEXT is read as UTF-8.
    return QString::fromUtf8(HELP_TEXT);
}
