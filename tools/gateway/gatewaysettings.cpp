/*
 * Fills GatewaySettings from the command line, an optional JSON file and one environment variable,
 * then checks the result. parse() first scans the arguments into a JSON object keyed like the
 * file. It stops early for help or version and rejects unknown or repeated options. It then feeds
 * the file and, after it, that object through loadJson(), so command-line values overwrite file
 * values whatever their order. loadJson() validates each key's type and range into the fields,
 * check() rejects contradicting settings and unusable paths, and withoutSecrets() reports the
 * result under the same keys.
 */
#include "gatewaysettings.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>

namespace {

// Read in parse(), named in the messages of check() and loadJson(), and returned by
// passwordVariable().
const char PASSWORD_VARIABLE[] = "PARKLINK_MQTT_PASSWORD";

// Printed text only, returned by helpText(). Parsing is driven by OPTIONS and loadJson(), not by
// this text.
const char HELP_TEXT[] = R"(Usage: parklink-gateway [options]

Lets parking stations dial in over TCP, answers their reports, and publishes
what they and their nodes say to an MQTT broker; with --allow-commands it
also runs back-end commands on them.

Options:
  --listen [ADDR:]PORT  where stations dial in (default: every interface,
                        port 18000)
  --mqtt HOST:PORT      the broker (default 127.0.0.1:1883)
  --mqtt-user NAME      user name at the broker; the password is taken
                        from the environment variable PARKLINK_MQTT_PASSWORD
  --mqtt-cafile FILE    talk TLS to the broker, trusting this CA certificate
  --name NAME           this gateway's name in the topics (default: the
                        host name)
  --allow-commands      run commands published on parklink/station/+/cmd
                        (off by default)
  --firmware-dir DIR    firmware files an upgrade command may name; nothing
                        outside it can be named (needs --allow-commands)
  --identify-timeout S  a connection whose station has not named itself
                        within S seconds is closed (default 60)
  --frames              publish every frame on parklink/frames/... too (off
                        by default; shed first when the broker falls behind)
  --state-dir DIR       where the gateway keeps what must survive a restart:
                        its outbox and what it knows of its stations
                        (default /var/lib/parklink-gateway)
  --outbox-limit N      states and messages held for the broker while it is
                        away before the oldest are dropped (default 100000)
  --station-timeout S   a station silent this many seconds is published
                        offline and its connection closed (default: three
                        times its reporting interval, at least 10, at most
                        600)
  --node-timeout S      a node silent this many seconds is published offline
                        (default: three times its heartbeat interval, at
                        least 10, at most 3600)
  --capture DIR         write the stations' traffic into pcapng files for
                        Wireshark in DIR, a new file every --capture-mb
                        MiB, the oldest removed beyond --capture-files
  --capture-mb N        size of one capture file in MiB (default 10)
  --capture-files N     capture files kept (default 10)
  --homeassistant       publish Home Assistant discovery documents: each
                        node's space as an occupancy sensor, each station's
                        connection
  --homeassistant-prefix PREFIX
                        the same under another discovery prefix than
                        Home Assistant's default, homeassistant
  --config FILE         a JSON file with the same settings: "listen",
                        "mqtt", "mqttUser", "mqttCafile", "name",
                        "allowCommands", "firmwareDir", "identifyTimeout",
                        "frames", "stateDir", "outboxLimit", "stationTimeout",
                        "nodeTimeout", "capture", "captureMb",
                        "captureFiles", "homeassistant",
                        "homeassistantPrefix"; options given on the
                        command line win over it
  -h, --help            this text
  --version             the gateway's version

Log lines go through the logging categories parklink.gateway.*; set
QT_LOGGING_RULES="parklink.gateway.*.debug=true" for more detail.
)";

// Option name, JSON key, whether it takes a value.
struct OptionKey {
    const char *option;
    const char *key;
    // Only options that take a value accept the --option=value form; a flag is matched by its
    // exact name alone.
    bool takesValue;
};

// Maps each command-line option to the loadJson() key it feeds. --config, -h, --help and --version
// are handled in parse() itself and are not listed.
const OptionKey OPTIONS[] = {
    {"--listen", "listen", true},
    {"--mqtt", "mqtt", true},
    {"--mqtt-user", "mqttUser", true},
    {"--mqtt-cafile", "mqttCafile", true},
    {"--name", "name", true},
    {"--firmware-dir", "firmwareDir", true},
    {"--identify-timeout", "identifyTimeout", true},
    {"--allow-commands", "allowCommands", false},
    {"--frames", "frames", false},
    {"--state-dir", "stateDir", true},
    {"--outbox-limit", "outboxLimit", true},
    {"--station-timeout", "stationTimeout", true},
    {"--node-timeout", "nodeTimeout", true},
    {"--capture", "capture", true},
    {"--capture-mb", "captureMb", true},
    {"--capture-files", "captureFiles", true},
    {"--homeassistant", "homeassistant", false},
    {"--homeassistant-prefix", "homeassistantPrefix", true},
};

// Accepts only a whole number from 1 to 65535, so 0, 70000 and 80x fail. *port is written only on
// success, which leaves the earlier value, such as the default, after a failure.
bool parsePort(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

// "HOST:PORT", or "PORT" alone where a host may be left out.
bool parseEndpoint(const QString &text, bool hostOptional, QString *host, int *port)
{
    // The last colon splits the host from the port, so an IPv6 address keeps its own colons:
    // ::1:18000 gives host ::1 and port 18000.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // With no colon, a bare port is accepted only where the host may be left out, and *host keeps
    // its previous value. For example, 18000 is accepted for listen, but for mqtt it is an error.
    if (colon < 0)
        return hostOptional && parsePort(text, port);
    const QString address = text.left(colon);
    // An empty host, as in :1883, or an unusable port fails and leaves *host untouched.
    if (address.isEmpty() || !parsePort(text.mid(colon + 1), port))
        return false;
    *host = address;
    return true;
}

// The name becomes one level of every gateway topic.
bool validName(const QString &name)
{
    // Anchored, so the whole name must be 1 to 64 of these characters. '/', '+', '#' and spaces
    // are all refused.
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]{1,64}")));
    return allowed.match(name).hasMatch();
}

// Home Assistant's discovery prefix: levels of a topic without wildcards.
bool validTopicLevels(const QString &prefix)
{
    // One to eight levels of 1 to 64 characters each, joined by single slashes. ha/discovery
    // passes, while ha//x, /ha, ha/ and ha/# fail.
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}(/[A-Za-z0-9_-]{1,64}){0,7}")));
    return allowed.match(prefix).hasMatch();
}

} // namespace

const char *GatewaySettings::passwordVariable()
{
    return PASSWORD_VARIABLE;
}

QString GatewaySettings::helpText()
{
    return QString::fromUtf8(HELP_TEXT);
}

bool GatewaySettings::parse(const QStringList &arguments, QString *error)
{
    // Options are taken in two rounds so that the file comes first and the
    // command line wins whatever the order.
    QJsonObject given;
    QString configFile;
    // First round: this loop only collects. Nothing reaches the fields until after the file has
    // been loaded.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Help and version return success at once and ignore everything after them. So --bogus
        // --help fails on the unknown option, but --help --bogus succeeds.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
            return true;
        }
        if (arg == QLatin1String("--version")) {
            version = true;
            return true;
        }
        if (arg == QLatin1String("--config") || arg.startsWith(QLatin1String("--config="))) {
            // Both --config FILE and --config=FILE are accepted. The = form takes the rest of the
            // argument after the first '='.
            const bool inline_ = arg.contains(QLatin1Char('='));
            // Only one file is read; a second --config is an error even when it names the same
            // path.
            if (!configFile.isEmpty()) {
                *error = QStringLiteral("--config is given twice");
                return false;
            }
            // Checked before reading ahead, so --config as the last argument fails instead of
            // reading past the end of the list.
            if (!inline_ && i + 1 >= arguments.size()) {
                *error = QStringLiteral("--config needs a file");
                return false;
            }
            // ++i consumes the file name, so the next turn of the loop does not read it as an
            // option.
            configFile = inline_ ? arg.mid(arg.indexOf(QLatin1Char('=')) + 1) : arguments.at(++i);
            continue;
        }
        // An exact name matches any option, but a name= prefix matches only options that take a
        // value. The loop has no break, yet at most one entry matches: --mqtt=h:1 matches --mqtt
        // and not --mqtt-user.
        const OptionKey *known = nullptr;
        for (const OptionKey &option : OPTIONS) {
            if (arg == QLatin1String(option.option) || (option.takesValue && arg.startsWith(QLatin1String(option.option) + QLatin1Char('='))))
                known = &option;
        }
        // An argument that matches nothing fails the whole parse. This includes --frames=yes,
        // since flags match only by their exact name.
        if (known == nullptr) {
            *error = QStringLiteral("unknown option \"%1\" (see --help)").arg(arg);
            return false;
        }
        // Which of two would count is a guess nobody should have to make.
        if (given.contains(QLatin1String(known->key))) {
            *error = QStringLiteral("%1 is given twice").arg(QLatin1String(known->option));
            return false;
        }
        if (!known->takesValue) {
            // Flags become JSON true, so loadJson()'s flag check accepts them just like a file's
            // booleans.
            given.insert(QLatin1String(known->key), true);
            continue;
        }
        // Checking for '=' is enough here, because any argument that got this far either equals
        // the option name or starts with name=.
        if (arg.contains(QLatin1Char('='))) {
            // Values stay text even when they are numbers; loadJson() parses text for the numeric
            // keys.
            given.insert(QLatin1String(known->key), arg.mid(arg.indexOf(QLatin1Char('=')) + 1));
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like, and ++i keeps it
            // from being read as an option.
            given.insert(QLatin1String(known->key), arguments.at(++i));
        } else {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
    }
    // The file is loaded before the command-line object, so a key given in both ends with the
    // command line's value.
    if (!configFile.isEmpty()) {
        QFile file(configFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(configFile, file.errorString());
            return false;
        }
        // loadJson() writes its own message into *error, which is then prefixed with the file
        // name.
        if (!loadJson(file.readAll(), error)) {
            *error = QStringLiteral("%1: %2").arg(configFile, *error);
            return false;
        }
    }
    // Second round: the collected options are serialized and parsed again, going through the same
    // validation as the file.
    if (!loadJson(QJsonDocument(given).toJson(), error))
        return false;
    // Read only after both rounds. loadJson() refuses an mqttPassword key, so the environment is
    // the only source, and an unset variable gives an empty password.
    mqttPassword = qEnvironmentVariable(PASSWORD_VARIABLE);
    // The host name fills in only when neither the file nor the command line named the gateway. It
    // is validated like a given name, so a host name with other characters stops the run.
    if (name.isEmpty())
        name = QHostInfo::localHostName();
    if (!validName(name)) {
        *error = QStringLiteral("the gateway name \"%1\" must be 1 to 64 letters, digits, '.', '_' or '-'").arg(name);
        return false;
    }
    // check() runs last, on the merged values, so it also catches a conflict between a file
    // setting and a command-line one.
    return check(error);
}

// What each setting is fine on its own but not together, or names what is
// not there: refused now rather than found out by the first command or at
// the first connection.
bool GatewaySettings::check(QString *error) const
{
    // The order of these tests decides which single message is shown when several settings are
    // wrong.
    if (!firmwareDir.isEmpty() && !allowCommands) {
        *error = QStringLiteral("--firmware-dir is for upgrade commands: add --allow-commands, or leave it out");
        return false;
    }
    // isDir() is false for a missing path and for a regular file alike.
    if (!firmwareDir.isEmpty() && !QFileInfo(firmwareDir).isDir()) {
        *error = QStringLiteral("firmware directory %1 does not exist").arg(firmwareDir);
        return false;
    }
    // Only a password without a user is refused; a user without a password is allowed.
    if (!mqttPassword.isEmpty() && mqttUser.isEmpty()) {
        *error = QStringLiteral("%1 is set but no --mqtt-user: a password without a user is never sent")
                     .arg(QLatin1String(PASSWORD_VARIABLE));
        return false;
    }
    if (!mqttCaFile.isEmpty()) {
        // Never plain text in place of TLS: a CA file that cannot be used
        // stops the gateway here.
        QFile ca(mqttCaFile);
        // The file is opened here, not just tested for existence, so an unreadable file is refused
        // as well.
        if (!ca.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot use the CA file %1: %2").arg(mqttCaFile, ca.errorString());
            return false;
        }
        // An empty list means no PEM certificate could be read from the file, such as from an
        // empty file.
        if (QSslCertificate::fromDevice(&ca, QSsl::Pem).isEmpty()) {
            *error = QStringLiteral("cannot use the CA file %1: it holds no PEM certificate").arg(mqttCaFile);
            return false;
        }
    }
    return true;
}

// Applies each key of one JSON object to the fields and stops at the first bad key. Fields set
// from earlier keys stay changed.
bool GatewaySettings::loadJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Malformed JSON reports the parser's own message. Valid JSON that is not an object, such as
    // an array, gets the fixed message.
    if (!document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // Helpers for the three kinds of value. Each writes *error and returns false on a wrong
        // type, leaving its target alone.
        auto text = [&](QString *target) {
            if (!value.isString()) {
                *error = QStringLiteral("\"%1\" must be a text").arg(key);
                return false;
            }
            *target = value.toString();
            return true;
        };
        auto flag = [&](bool *target) {
            if (!value.isBool()) {
                *error = QStringLiteral("\"%1\" must be true or false").arg(key);
                return false;
            }
            *target = value.toBool();
            return true;
        };
        // A positive whole number, as a JSON number or, from the command
        // line, as a text.
        auto count = [&](int *target) {
            // For a JSON number, ok is true only when the number is whole: 5 passes, but 5.5 fails
            // because toInt() does not give back 5.5. For text, ok comes from QString::toInt() on
            // the next line, and any other type fails.
            bool ok = value.isDouble() && value.toDouble() == double(value.toInt());
            const int number = value.isString() ? value.toString().toInt(&ok) : value.toInt();
            // Zero and negatives are refused, so stationTimeout and nodeTimeout cannot be set to 0
            // here. 0 is only their default.
            if (!ok || number < 1) {
                *error = QStringLiteral("\"%1\" must be a whole number above 0").arg(key);
                return false;
            }
            *target = number;
            return true;
        };
        bool ok = true;
        if (key == QLatin1String("listen")) {
            // A file may give the port as a bare number, so 18000 becomes the text 18000. Any
            // other value that is not text becomes an empty text, and that fails.
            const QString endpoint = value.isDouble() ? QString::number(value.toInt()) : value.toString();
            ok = parseEndpoint(endpoint, true, &listenAddress, &listenPort);
            if (!ok)
                *error = QStringLiteral("listen: give [ADDR:]PORT with a port from 1 to 65535, got \"%1\"").arg(endpoint);
        } else if (key == QLatin1String("mqtt")) {
            // Unlike listen, the host is required here. A value that is not text turns into an
            // empty text, which fails.
            ok = parseEndpoint(value.toString(), false, &mqttHost, &mqttPort);
            if (!ok)
                *error = QStringLiteral("mqtt: give HOST:PORT, got \"%1\"").arg(value.toString());
        } else if (key == QLatin1String("mqttUser")) {
            ok = text(&mqttUser);
        } else if (key == QLatin1String("mqttCafile")) {
            ok = text(&mqttCaFile);
        } else if (key == QLatin1String("name")) {
            ok = text(&name);
        } else if (key == QLatin1String("firmwareDir")) {
            ok = text(&firmwareDir);
        } else if (key == QLatin1String("capture")) {
            // An empty directory name is refused rather than taken as no capture. Leaving the key
            // out is how capture stays off.
            ok = text(&captureDir) && !captureDir.isEmpty();
            if (!ok)
                *error = QStringLiteral("capture: give a directory");
        } else if (key == QLatin1String("captureMb")) {
            ok = count(&captureFileMb);
        } else if (key == QLatin1String("captureFiles")) {
            ok = count(&captureFiles);
        } else if (key == QLatin1String("identifyTimeout")) {
            // For a JSON number, ok keeps the true set above. For text, ok comes from toInt(), and
            // other types give an empty text that fails.
            const int seconds = value.isDouble() ? value.toInt() : value.toString().toInt(&ok);
            ok = ok && seconds >= 1 && seconds <= 3600 && (!value.isDouble() || value.toDouble() == seconds);
            identifyTimeoutSeconds = seconds;
            if (!ok)
                *error = QStringLiteral("identifyTimeout: give a whole number of seconds from 1 to 3600");
        } else if (key == QLatin1String("allowCommands")) {
            ok = flag(&allowCommands);
        } else if (key == QLatin1String("frames")) {
            ok = flag(&frames);
        } else if (key == QLatin1String("stateDir")) {
            ok = text(&stateDir);
        } else if (key == QLatin1String("outboxLimit")) {
            ok = count(&outboxLimit);
        } else if (key == QLatin1String("stationTimeout")) {
            ok = count(&stationTimeout);
        } else if (key == QLatin1String("nodeTimeout")) {
            ok = count(&nodeTimeout);
        } else if (key == QLatin1String("homeassistant")) {
            ok = flag(&homeAssistant);
        } else if (key == QLatin1String("homeassistantPrefix")) {
            // A prefix asks for discovery by itself.
            ok = text(&homeAssistantPrefix) && validTopicLevels(homeAssistantPrefix);
            homeAssistant = true;
            if (!ok)
                *error = QStringLiteral("\"homeassistantPrefix\" must be topic levels of letters, digits, '_' or '-' "
                                        "between single '/', got \"%1\"").arg(value.toString());
        } else if (key == QLatin1String("mqttPassword")) {
            *error = QStringLiteral("no password in the file: set %1 in the environment").arg(QLatin1String(PASSWORD_VARIABLE));
            // A password under its file key is refused rather than ignored, keeping the
            // environment as its only source.
            ok = false;
        } else {
            *error = QStringLiteral("unknown setting \"%1\"").arg(key);
            // Any other key fails the whole load, so a misspelt setting stops the run instead of
            // being skipped.
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

QJsonObject GatewaySettings::withoutSecrets() const
{
    const QString listenHost = listenAddress.isEmpty() ? QString() : listenAddress + QLatin1Char(':');
    // mqttPassword, help and version are the only fields left out. Every other field appears under
    // the key loadJson() reads it from.
    return {{QStringLiteral("listen"), listenHost + QString::number(listenPort)},
            {QStringLiteral("mqtt"), QStringLiteral("%1:%2").arg(mqttHost).arg(mqttPort)},
            {QStringLiteral("mqttUser"), mqttUser},
            {QStringLiteral("mqttCafile"), mqttCaFile},
            {QStringLiteral("name"), name},
            {QStringLiteral("allowCommands"), allowCommands},
            {QStringLiteral("firmwareDir"), firmwareDir},
            {QStringLiteral("identifyTimeout"), identifyTimeoutSeconds},
            {QStringLiteral("frames"), frames},
            {QStringLiteral("stateDir"), stateDir},
            {QStringLiteral("outboxLimit"), outboxLimit},
            {QStringLiteral("stationTimeout"), stationTimeout},
            {QStringLiteral("nodeTimeout"), nodeTimeout},
            {QStringLiteral("capture"), captureDir},
            {QStringLiteral("captureMb"), captureFileMb},
            {QStringLiteral("captureFiles"), captureFiles},
            {QStringLiteral("homeassistant"), homeAssistant},
            {QStringLiteral("homeassistantPrefix"), homeAssistantPrefix}};
}
