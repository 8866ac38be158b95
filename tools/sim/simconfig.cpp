/*
 * Builds a SimConfig from command-line device entries and from a JSON document, and checks the
 * finished result. loadFile reads a file and hands its bytes to loadJson. loadJson first rejects
 * unknown top-level keys, then copies scalar settings through member-pointer tables that
 * isKnownTopKey also consults, and finally reads each device list entry by entry through
 * readDevice. Loading checks the kind of each value and where registers sit; ID format,
 * duplicates, station references and setting ranges are left to validate, which sees devices from
 * both addDevice and JSON. Each failing step goes through fail, which stores a message in the
 * optional error text and returns false.
 */
#include "simconfig.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"
#include "simdevice.h"
#include "simsettings.h"

namespace {

// Ties a JSON key to the SimConfig member it sets. readSettings reads through these tables and
// isKnownTopKey accepts keys from them, so one added entry makes a key both accepted and read.
struct BoolSetting {
    const char *key;
    bool SimConfig::*member;
};

const BoolSetting BOOL_SETTINGS[] = {
    {"pty", &SimConfig::pty},
    {"wired", &SimConfig::wired},
    {"split", &SimConfig::split},
};

struct StringSetting {
    const char *key;
    QString SimConfig::*member;
};

const StringSetting STRING_SETTINGS[] = {
    {"bind", &SimConfig::bindAddress},
    {"tcpConnect", &SimConfig::tcpConnect},
};

// loadJson walks these lists in this order, so devices from one document are appended as all
// stations, then all nodes, then all DTUs.
struct DeviceList {
    const char *key;
    DeviceType type;
};

const DeviceList DEVICE_LISTS[] = {
    {"stations", DEVICE_STATION},
    {"nodes", DEVICE_NODE},
    {"dtus", DEVICE_DTU},
};

bool isHex(const QString &text, int digits)
{
    // The pattern is anchored, so a single non-hex character anywhere fails the match. The length
    // test runs first, so "1a2" fails for 4 digits before the pattern is even tried.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]*")));
    return text.length() == digits && hex.match(text).hasMatch();
}

// Returns an empty text for a type not listed in the switch.
QString kindName(DeviceType type)
{
    switch (type) {
    case DEVICE_STATION: return QStringLiteral("station");
    case DEVICE_NODE: return QStringLiteral("node");
    case DEVICE_DTU: return QStringLiteral("DTU");
    }
    return QString();
}

// Returns an empty text for a usable ID, or else the message to show. Letter case is not checked
// here, because callers upper-case IDs before they get this far.
QString checkId(DeviceType type, const QString &id)
{
    if (!isHex(id, FrameFormat::idDigits(type)))
        return QStringLiteral("bad %1 ID \"%2\": expected %3 hex digits")
            .arg(kindName(type), id).arg(FrameFormat::idDigits(type));
    // Every device of the kind answers a scan on the all-zero ID, so no
    // device can be told apart by it.
    if (id == QString(FrameFormat::idDigits(type), QLatin1Char('0')))
        return QStringLiteral("bad %1 ID \"%2\": it is the address every %1 answers a scan on")
            .arg(kindName(type), id);
    return QString();
}

// "12", "0x7C" or "0X7c".
bool parseAddress(const QString &text, int *address)
{
    // A 0x prefix in either case selects base 16 for the rest of the text; anything else is read
    // as decimal. For example, "0x7C" gives 124 and "12" gives 12. A lone "0x" leaves an empty
    // text, which fails. A negative decimal passes here and is rejected later by fitsImage.
    bool ok = false;
    *address = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    return ok;
}

// Spaces are removed first, so "01 02 A0" gives three bytes. An empty or odd-length text fails
// before fromHex ever sees it.
bool parseHexBytes(QString text, QByteArray *bytes)
{
    text.remove(QLatin1Char(' '));
    if (text.isEmpty() || text.length() % 2 != 0 || !isHex(text, text.length()))
        return false;
    *bytes = QByteArray::fromHex(text.toLatin1());
    return true;
}

// Lets each check report and return in one statement. A null error pointer simply drops the
// message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

enum class JsonKind { WholeNumber, Number, Bool, String, Object };

// What a value of the wrong kind is told, or an empty text when it fits.
QString kindProblem(const QJsonValue &value, JsonKind kind)
{
    switch (kind) {
    case JsonKind::WholeNumber:
        // A value counts as whole when its double equals toInt of it, so 3.5 fails. A number
        // beyond int's range also fails, because toInt then returns its default of 0.
        return value.isDouble() && value.toDouble() == value.toInt() ? QString() : QStringLiteral("a whole number");
    case JsonKind::Number:
        return value.isDouble() ? QString() : QStringLiteral("a number");
    case JsonKind::Bool:
        return value.isBool() ? QString() : QStringLiteral("true or false");
    case JsonKind::String:
        return value.isString() ? QString() : QStringLiteral("a string");
    case JsonKind::Object:
        return value.isObject() ? QString() : QStringLiteral("an object");
    }
    return QString();
}

// False with "<where>"key" must be ..." when `key` is present in `object`
// with a value of another kind; true when it is absent or fits.
bool checkKind(const QJsonObject &object, const char *key, JsonKind kind, const QString &where, QString *error)
{
    // An undefined value means the key is absent, and that always passes. The where prefix places
    // the message, as in node 0A1B2C: "silent" must be true or false.
    const QJsonValue value = object.value(QLatin1String(key));
    const QString expected = value.isUndefined() ? QString() : kindProblem(value, kind);
    return expected.isEmpty()
        || fail(error, QStringLiteral("%1\"%2\" must be %3").arg(where, QLatin1String(key), expected));
}

// Written so that no sum can overflow, whatever address a file names.
bool fitsImage(DeviceType type, int address, int length)
{
    // Comparing address with the size minus length keeps every term inside int. The length test
    // comes first, so that difference is never negative. With 32 registers, address 30 and length
    // 2 fit (30 <= 30), but length 3 does not.
    return address >= 0 && length <= simImageSize(type) && address <= simImageSize(type) - length;
}

// The device type must already be set, because fitsImage sizes the bound by it. "16" and "0x10"
// name the same address; the one that comes later in the object's key order replaces the other in
// the map. Entries at different addresses may overlap.
bool readRegisters(const QJsonObject &object, const QString &where, SimDeviceConfig *device, QString *error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        int address = 0;
        QByteArray bytes;
        if (!parseAddress(it.key(), &address))
            return fail(error, QStringLiteral("%1bad register address \"%2\"").arg(where, it.key()));
        if (!it.value().isString() || !parseHexBytes(it.value().toString(), &bytes))
            return fail(error, QStringLiteral("%1register %2: expected a string of hex bytes").arg(where, it.key()));
        if (!fitsImage(device->type, address, bytes.size()))
            return fail(error, QStringLiteral("%1register \"%2\" with %3 bytes lies outside its %4 registers")
                                   .arg(where, it.key()).arg(bytes.size()).arg(simImageSize(device->type)));
        device->registers.insert(address, bytes);
    }
    return true;
}

struct DeviceText {
    const char *key;
    QString SimDeviceConfig::*member;
};

const DeviceText DEVICE_TEXTS[] = {
    {"id", &SimDeviceConfig::id},
    {"station", &SimDeviceConfig::stationId},
    {"serial", &SimDeviceConfig::serialNumber},
    {"appVersion", &SimDeviceConfig::appVersion},
    {"bootVersion", &SimDeviceConfig::bootVersion},
};

// `number` counts the entries of the kind's list from 1, to name an entry
// whose ID cannot name it.
bool readDevice(DeviceType type, int number, const QJsonObject &object, SimDeviceConfig *device, QString *error)
{
    static const QSet<QString> known = {
        QStringLiteral("id"), QStringLiteral("station"), QStringLiteral("serial"),
        QStringLiteral("appVersion"), QStringLiteral("bootVersion"), QStringLiteral("silent"),
        QStringLiteral("heartbeatMs"), QStringLiteral("registers"), QStringLiteral("parking")};
    for (const QString &key : object.keys()) {
        if (!known.contains(key))
            return fail(error, QStringLiteral("unknown %1 setting \"%2\"").arg(kindName(type), key));
    }
    const QJsonValue id = object.value(QStringLiteral("id"));
    // A string ID names the entry even before that ID is checked. Otherwise the entry's position
    // in its list is used, as in "DTU entry 3: ".
    const QString where = id.isString() ? QStringLiteral("%1 %2: ").arg(kindName(type), id.toString().toUpper())
                                        : QStringLiteral("%1 entry %2: ").arg(kindName(type)).arg(number);
    for (const DeviceText &text : DEVICE_TEXTS) {
        if (!checkKind(object, text.key, JsonKind::String, where, error))
            return false;
        // Upper-casing makes hex IDs compare equal whatever case the file uses. An absent key
        // becomes an empty string.
        device->*text.member = object.value(QLatin1String(text.key)).toString().toUpper();
    }
    if (!checkKind(object, "silent", JsonKind::Bool, where, error)
        || !checkKind(object, "heartbeatMs", JsonKind::WholeNumber, where, error)
        || !checkKind(object, "registers", JsonKind::Object, where, error)
        || !checkKind(object, "parking", JsonKind::String, where, error))
        return false;
    device->type = type;
    // An absent silent or heartbeatMs falls back to false or -1, the same values as the struct
    // defaults.
    device->silent = object.value(QStringLiteral("silent")).toBool(false);
    device->heartbeatMs = object.value(QStringLiteral("heartbeatMs")).toInt(-1);
    const QJsonValue parking = object.value(QStringLiteral("parking"));
    // parseScript writes its own message into error when the script is malformed.
    if (!parking.isUndefined() && !SimParkingStep::parseScript(parking.toString(), &device->parking, error))
        return false;
    return readRegisters(object.value(QStringLiteral("registers")).toObject(), where, device, error);
}

// Each read uses the member's current value as its default, so an absent key leaves that value
// untouched; this is how loadJson merges over an existing config. Ranges are not checked here.
bool readSettings(const QJsonObject &root, SimConfig *config, QString *error)
{
    for (const SimIntSetting &s : SIM_INT_SETTINGS) {
        if (!checkKind(root, s.key, JsonKind::WholeNumber, QString(), error))
            return false;
        config->*s.member = root.value(QLatin1String(s.key)).toInt(config->*s.member);
    }
    for (const SimRateSetting &s : SIM_RATE_SETTINGS) {
        if (!checkKind(root, s.key, JsonKind::Number, QString(), error))
            return false;
        config->*s.member = root.value(QLatin1String(s.key)).toDouble(config->*s.member);
    }
    for (const BoolSetting &s : BOOL_SETTINGS) {
        if (!checkKind(root, s.key, JsonKind::Bool, QString(), error))
            return false;
        config->*s.member = root.value(QLatin1String(s.key)).toBool(config->*s.member);
    }
    for (const StringSetting &s : STRING_SETTINGS) {
        if (!checkKind(root, s.key, JsonKind::String, QString(), error))
            return false;
        config->*s.member = root.value(QLatin1String(s.key)).toString(config->*s.member);
    }
    // Read on its own because a quint32 does not fit the int table. The number must be whole and
    // lie from 0 to 4294967295, so both -1 and 3.5 fail.
    const QJsonValue seed = root.value(QStringLiteral("seed"));
    if (!seed.isUndefined()) {
        const double number = seed.toDouble();
        if (!seed.isDouble() || number < 0 || number > 4294967295.0 || number != std::floor(number))
            return fail(error, QStringLiteral("\"seed\" must be a whole number from 0 to 4294967295"));
        config->seed = quint32(number);
    }
    return true;
}

// Must recognise every key that readSettings and loadJson read, or a valid file would be rejected
// as naming an unknown setting.
bool isKnownTopKey(const QString &key)
{
    const QByteArray latin = key.toLatin1();
    auto is = [&latin](const char *k) { return latin == k; };
    for (const SimIntSetting &s : SIM_INT_SETTINGS)
        if (is(s.key)) return true;
    for (const SimRateSetting &s : SIM_RATE_SETTINGS)
        if (is(s.key)) return true;
    for (const BoolSetting &s : BOOL_SETTINGS)
        if (is(s.key)) return true;
    for (const StringSetting &s : STRING_SETTINGS)
        if (is(s.key)) return true;
    for (const DeviceList &l : DEVICE_LISTS)
        if (is(l.key)) return true;
    return is("seed");
}

// Returns the first problem with a single device, or an empty text. It runs for every device, so
// entries from JSON get their ID checks here.
QString checkDevice(const SimDeviceConfig &device)
{
    QString problem = checkId(device.type, device.id);
    if (!problem.isEmpty())
        return problem;
    const QString name = QStringLiteral("%1 %2").arg(kindName(device.type), device.id);
    if (!device.stationId.isEmpty() && device.type != DEVICE_NODE)
        return QStringLiteral("%1: only a node can be behind a station").arg(name);
    if (!device.stationId.isEmpty() && !isHex(device.stationId, 4))
        return QStringLiteral("%1: bad station ID \"%2\": expected 4 hex digits").arg(name, device.stationId);
    // simSerialLength counts bytes at two hex digits each, so a 3-byte serial needs 6 digits.
    const int serialDigits = 2 * simSerialLength(device.type);
    if (!device.serialNumber.isEmpty() && !isHex(device.serialNumber, serialDigits))
        return QStringLiteral("%1: bad serial number \"%2\": expected %3 hex digits")
            .arg(name, device.serialNumber).arg(serialDigits);
    for (const QString &version : {device.appVersion, device.bootVersion}) {
        if (!version.isEmpty() && !isHex(version, 6))
            return QStringLiteral("%1: bad version \"%2\": expected 6 hex digits").arg(name, version);
    }
    if (device.heartbeatMs < -1)
        return QStringLiteral("%1: heartbeatMs must be 0 or more").arg(name);
    if (!device.parking.isEmpty() && device.type != DEVICE_NODE)
        return QStringLiteral("%1: only a node reports parking changes").arg(name);
    const int size = simImageSize(device.type);
    // Repeats the bound check from readRegisters for registers placed in the map any other way.
    // The last address is widened to qint64 so the message itself cannot overflow.
    for (auto it = device.registers.begin(); it != device.registers.end(); ++it) {
        if (!fitsImage(device.type, it.key(), it.value().size()))
            return QStringLiteral("%1: registers %2 to %3 lie outside its %4 registers")
                .arg(name).arg(it.key()).arg(qint64(it.key()) + it.value().size() - 1).arg(size);
    }
    return QString();
}

} // namespace

// Only text containing a colon is handed to QHostAddress as IPv6 text, so a host name or a bare
// number fails.
bool simBindAddress(const QString &text, QHostAddress *address)
{
    // Dotted decimal as everywhere else, never QHostAddress's octal octets.
    if (Helper::isIp(text))
        return address->setAddress(Helper::byteArray2Ip(Helper::ip2BytaArray(text)));
    return text.contains(QLatin1Char(':')) && address->setAddress(text);
}

// The entry is upper-cased before it is split, so "0a1b2c@12ab" stores node 0A1B2C behind station
// 12AB. An @ part is allowed once, and only for a node. The station ID must pass the station ID
// check, but whether that station is configured is left to validate.
bool SimConfig::addDevice(DeviceType type, const QString &entry, QString *error)
{
    SimDeviceConfig device;
    device.type = type;
    const QStringList parts = entry.toUpper().split(QLatin1Char('@'));
    device.id = parts.value(0);
    if (parts.size() > 2 || (parts.size() == 2 && type != DEVICE_NODE))
        return fail(error, QStringLiteral("bad %1 \"%2\"").arg(kindName(type), entry));
    device.stationId = parts.value(1);
    QString problem = checkId(type, device.id);
    if (problem.isEmpty() && parts.size() == 2)
        problem = checkId(DEVICE_STATION, device.stationId);
    if (!problem.isEmpty())
        return fail(error, problem);
    devices.append(device);
    return true;
}

// Appends devices rather than replacing them, and overwrites only the settings the document names.
// A failure part-way leaves in place the settings and devices read before it.
bool SimConfig::loadJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull())
        return fail(error, QStringLiteral("invalid JSON at offset %1: %2")
                               .arg(parseError.offset).arg(parseError.errorString()));
    if (!document.isObject())
        return fail(error, QStringLiteral("the configuration must be a JSON object"));
    const QJsonObject root = document.object();
    // Unknown keys are rejected before anything is read, so a document with an unknown key changes
    // nothing.
    for (const QString &key : root.keys()) {
        if (!isKnownTopKey(key))
            return fail(error, QStringLiteral("unknown setting \"%1\"").arg(key));
    }
    if (!readSettings(root, this, error))
        return false;
    for (const DeviceList &list : DEVICE_LISTS) {
        const QJsonValue value = root.value(QLatin1String(list.key));
        if (!value.isUndefined() && !value.isArray())
            return fail(error, QStringLiteral("\"%1\" must be a list").arg(QLatin1String(list.key)));
        // Counts entries from 1 within each list, for messages about entries that have no usable
        // ID.
        int number = 0;
        for (const QJsonValue &entry : value.toArray()) {
            SimDeviceConfig device;
            if (!entry.isObject())
                return fail(error, QStringLiteral("every entry of \"%1\" must be an object").arg(QLatin1String(list.key)));
            if (!readDevice(list.type, ++number, entry.toObject(), &device, error))
                return false;
            devices.append(device);
        }
    }
    return true;
}

bool SimConfig::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QString problem;
    // On failure the path is put in front of loadJson's message.
    if (loadJson(file.readAll(), &problem))
        return true;
    return fail(error, QStringLiteral("%1: %2").arg(path, problem));
}

// Station IDs are gathered first, so a node may be listed before the station it sits behind.
// Duplicates are keyed by kind and ID together, so the same ID text used by two different kinds
// does not clash.
QString SimConfig::validate() const
{
    QSet<QString> seen;
    QSet<QString> stations;
    for (const SimDeviceConfig &device : devices) {
        if (device.type == DEVICE_STATION)
            stations.insert(device.id);
    }
    for (const SimDeviceConfig &device : devices) {
        const QString problem = checkDevice(device);
        if (!problem.isEmpty())
            return problem;
        const QString key = QStringLiteral("%1/%2").arg(device.type).arg(device.id);
        if (seen.contains(key))
            return QStringLiteral("%1 %2 is configured twice").arg(kindName(device.type), device.id);
        seen.insert(key);
        if (!device.stationId.isEmpty() && !stations.contains(device.stationId))
            return QStringLiteral("node %1 is behind station %2, which is not configured")
                .arg(device.id, device.stationId);
    }
    for (const SimIntSetting &s : SIM_INT_SETTINGS) {
        const int value = this->*s.member;
        if (value < s.min || value > s.max)
            return QStringLiteral("%1 must lie between %2 and %3, not %4")
                .arg(QLatin1String(s.key)).arg(s.min).arg(s.max).arg(value);
    }
    // Written so that a rate that is not a number at all (nan) fails too.
    if (!(dropRate >= 0 && dropRate <= 1 && corruptRate >= 0 && corruptRate <= 1))
        return QStringLiteral("drop and corrupt rates must lie between 0 and 1");
    QHostAddress bind;
    if (!simBindAddress(bindAddress, &bind))
        return QStringLiteral("bad bind address \"%1\": expected an IPv4 or IPv6 address").arg(bindAddress);
    if (!tcpConnect.isEmpty()) {
        // Splits at the last colon, so the host part may itself contain colons. A colon at 0
        // (empty host) and a missing colon (-1) both fail the same test. For example, "host:7000"
        // has its colon at 4 and port 7000. The host is not looked up here.
        const int colon = tcpConnect.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = tcpConnect.mid(colon + 1).toInt(&ok);
        if (colon <= 0 || !ok || port < 1 || port > 65535)
            return QStringLiteral("bad --tcp-connect \"%1\": expected HOST:PORT").arg(tcpConnect);
        // A station must be configured, because the outgoing TCP connection needs one.
        if (stations.isEmpty())
            return QStringLiteral("--tcp-connect needs at least one station");
    }
    return QString();
}
