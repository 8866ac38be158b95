/*
 * Turns an action given as command words, or as the JSON stored with a campaign, into a
 * CampaignAction that can be written back as JSON. From it the code builds the CommandRequest that
 * performs the action on one device, plus a check request that reads what the action changes.
 * applied() judges from the check's result whether the action is already in effect. parse()
 * validates by planning the request for a device with a placeholder ID, whereas fromJson() checks
 * only the type name. For upgrades the firmware file's SHA-256 is kept so that imageProblem() can
 * notice a changed file.
 */
#include "campaignaction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include "argcheck.h"
#include "fields.h"
#include "core/device/device.h"
#include "core/task/basetask.h"

namespace {

struct TypeName {
    CampaignAction::Type type;
    const char *name;
};

// One table serves both directions; typeName() returns an empty string for a type missing from it.
const TypeName TYPE_NAMES[] = {
    {CampaignAction::Upgrade, "upgrade"},
    {CampaignAction::Write, "write"},
    {CampaignAction::Restart, "restart"},
    {CampaignAction::AddNode, "add-node"},
    {CampaignAction::DeleteNode, "delete-node"},
};

QString typeName(CampaignAction::Type type)
{
    for (const TypeName &entry : TYPE_NAMES) {
        if (entry.type == type)
            return QLatin1String(entry.name);
    }
    return QString();
}

CampaignAction::Type typeOf(const QString &name)
{
    for (const TypeName &entry : TYPE_NAMES) {
        if (name == QLatin1String(entry.name))
            return entry.type;
    }
    // The error is tied to --action, the option the words came from.
    throw UsageError{QStringLiteral("unknown action \"%1\": upgrade FILE, write FIELD=VALUE..., restart, "
                                    "add-node NODE or delete-node NODE")
                         .arg(name),
                     QStringLiteral("--action")};
}

// Where a station or node shows the version of the firmware it received
// (a 4-byte field, the version in its last three bytes).
int versionRegister(DeviceType kind, bool boot)
{
    // The address depends on the kind and on whether the boot image is meant; every kind other
    // than a station uses the second pair.
    if (kind == DEVICE_STATION)
        return boot ? 118 : 124;
    return boot ? 0x76 : 0x7C;
}

// The check reads this many registers from the version field, and versionRead() expects exactly
// this many back.
constexpr int VERSION_FIELD_BYTES = 4;

QString fileDigest(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty digest instead of an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString placeholderId(DeviceType kind)
{
    // An all-zero ID with the kind's ID length, used only so that parse() can plan a request.
    return QString(idLength(kind), QLatin1Char('0'));
}

// The version as 6 hex digits from the read of the version field.
QString versionRead(const QJsonObject &values)
{
    const QJsonArray registers = values.value(QStringLiteral("registers")).toArray();
    // Anything but exactly four register entries yields an empty version, which applied() never
    // accepts.
    if (registers.size() != VERSION_FIELD_BYTES)
        return QString();
    QString text;
    // The first byte is skipped and each of the other three becomes two hex digits; for example,
    // values 1, 2 and 10 give "01020A".
    for (int i = 1; i < VERSION_FIELD_BYTES; ++i)
        text += QStringLiteral("%1").arg(registers.at(i).toObject().value(QStringLiteral("value")).toInt(), 2, 16,
                                         QLatin1Char('0'));
    return text.toUpper();
}

} // namespace

QStringList CampaignAction::wordsOf(const QString &line)
{
    // Follows shell-like quoting, so a quoted value containing spaces stays one word.
    return QProcess::splitCommand(line);
}

CampaignAction CampaignAction::parse(const QString &line, DeviceType kind)
{
    return parse(wordsOf(line), kind);
}

CampaignAction CampaignAction::parse(const QStringList &words, DeviceType kind)
{
    QStringList parts = words;
    if (parts.isEmpty())
        throw UsageError{QStringLiteral("--action needs a text such as \"upgrade FILE\""), QStringLiteral("--action")};
    CampaignAction action;
    action.kind = typeOf(parts.takeFirst());
    action.target = kind;
    switch (action.kind) {
    case Upgrade: {
        // --boot may appear anywhere. When --version is the last word, qMin erases only that word,
        // the version stays empty and is then taken from the file name.
        action.boot = parts.removeAll(QStringLiteral("--boot")) > 0;
        const int versionAt = parts.indexOf(QStringLiteral("--version"));
        if (versionAt >= 0) {
            action.version = parts.value(versionAt + 1).toUpper();
            parts.erase(parts.begin() + versionAt, parts.begin() + qMin(versionAt + 2, int(parts.size())));
        }
        // After the flags are removed, exactly one word, the firmware file, must remain.
        if (parts.size() != 1)
            throw UsageError{QStringLiteral("upgrade takes one firmware file"), QStringLiteral("--action")};
        // The path is made absolute and hashed now, so the stored action points at the same file
        // from any working directory and imageProblem() can compare against this digest.
        action.file = QFileInfo(parts.first()).absoluteFilePath();
        if (action.version.isEmpty())
            action.version = Device::parseFirmwareVersion(QFileInfo(action.file).fileName());
        action.sha256 = fileDigest(action.file);
        break;
    }
    case Write:
        if (parts.isEmpty())
            throw UsageError{QStringLiteral("write needs FIELD=VALUE"), QStringLiteral("--action")};
        // Changes are stored in normalised NAME=VALUE form.
        for (const FieldChange &change : parseFieldChanges(kind, parts))
            action.fields << change.name + QLatin1Char('=') + change.value;
        break;
    case Restart:
        if (!parts.isEmpty())
            throw UsageError{QStringLiteral("restart takes nothing more"), QStringLiteral("--action")};
        break;
    case AddNode:
    case DeleteNode:
        // Node changes are valid only on stations and take exactly one ID, which is parsed as a
        // node ID.
        if (kind != DEVICE_STATION || parts.size() != 1)
            throw UsageError{QStringLiteral("%1 takes one node ID and works on stations").arg(typeName(action.kind)),
                             QStringLiteral("--action")};
        action.node = parseDeviceId(DEVICE_NODE, parts.first(), QStringLiteral("NODE"));
        break;
    }
    // The plan for a stand-in device checks what is left: the image, the
    // kinds a command works on.
    makePlan(action.request(ConnectionChoice(), kind, placeholderId(kind), QString()));
    return action;
}

CampaignAction CampaignAction::fromJson(const QJsonObject &object, DeviceType kind)
{
    CampaignAction action;
    // Keys missing from the object leave empty text or false; only an unknown type throws.
    action.kind = typeOf(object.value(QStringLiteral("type")).toString());
    action.target = kind;
    action.file = object.value(QStringLiteral("file")).toString();
    action.sha256 = object.value(QStringLiteral("sha256")).toString();
    action.version = object.value(QStringLiteral("version")).toString();
    action.boot = object.value(QStringLiteral("boot")).toBool();
    action.node = object.value(QStringLiteral("node")).toString();
    const QJsonObject fields = object.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        action.fields << it.key() + QLatin1Char('=') + it.value().toString();
    return action;
}

QJsonObject CampaignAction::toJson() const
{
    // Only the keys that matter to the action's type are written.
    QJsonObject object{{QStringLiteral("type"), typeName(kind)}};
    switch (kind) {
    case Upgrade:
        object.insert(QStringLiteral("file"), file);
        object.insert(QStringLiteral("sha256"), sha256);
        object.insert(QStringLiteral("version"), version);
        object.insert(QStringLiteral("boot"), boot);
        break;
    case Write: {
        QJsonObject values;
        for (const QString &field : fields)
            values.insert(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
        object.insert(QStringLiteral("fields"), values);
        break;
    }
    case AddNode:
    case DeleteNode:
        object.insert(QStringLiteral("node"), node);
        break;
    case Restart:
        break;
    }
    return object;
}

QString CampaignAction::describe() const
{
    switch (kind) {
    case Upgrade:
        // For example "upgrade fw.bin to 010203 (boot)".
        return QStringLiteral("upgrade %1 to %2%3")
            .arg(QFileInfo(file).fileName(), version, boot ? QStringLiteral(" (boot)") : QString());
    case Write:
        return QStringLiteral("write ") + fields.join(QLatin1Char(' '));
    case AddNode:
    case DeleteNode:
        return typeName(kind) + QLatin1Char(' ') + node;
    case Restart:
        break;
    }
    return typeName(kind);
}

CommandRequest CampaignAction::request(const ConnectionChoice &connection, DeviceType device, const QString &id,
                                       const QString &station) const
{
    QStringList words;
    // The positional words depend on the type; a restart has none.
    if (kind == Upgrade)
        words << file;
    else if (kind == Write)
        words = fields;
    else if (kind == AddNode || kind == DeleteNode)
        words << node;
    CommandRequest request = deviceCommand(typeName(kind), device, id, words);
    if (kind == Upgrade) {
        // The version and boot flags travel as options only for an upgrade.
        if (!version.isEmpty())
            request.options.insert(QStringLiteral("--version"), version);
        if (boot)
            request.options.insert(QStringLiteral("--boot"), QString());
    }
    request.connection = connection;
    // A node is reached through the station given, which is ignored for other kinds.
    if (device == DEVICE_NODE)
        request.via = station;
    return request;
}

CommandRequest CampaignAction::check(const ConnectionChoice &connection, DeviceType device, const QString &id,
                                     const QString &station) const
{
    CommandRequest request;
    // An upgrade on a station or node reads its version field, and a write reads the parameters.
    // Every other case returns a default request, so a DTU upgrade has nothing to read first.
    if (kind == Upgrade && device != DEVICE_DTU) {
        request = deviceCommand(QStringLiteral("regs"), device, id,
                                {QString::number(versionRegister(device, boot)), QString::number(VERSION_FIELD_BYTES)});
    } else if (kind == Write) {
        request = deviceCommand(QStringLiteral("read"), device, id);
    } else {
        return request;
    }
    request.connection = connection;
    if (device == DEVICE_NODE)
        request.via = station;
    return request;
}

bool CampaignAction::applied(const TaskResult &checked, QString *seen) const
{
    // A check that did not end done never counts as applied, and *seen is left untouched.
    if (checked.state != STATE_DONE)
        return false;
    if (kind == Upgrade) {
        *seen = versionRead(checked.values);
        // The version read must match the action's version, ignoring letter case.
        return !seen->isEmpty() && seen->compare(version, Qt::CaseInsensitive) == 0;
    }
    QStringList found;
    bool all = true;
    // Each written field is compared as text with the value the read returned, and *seen collects
    // what was found, for example "heartbeat=300".
    for (const QString &field : fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0);
        const QString value = checked.fields.value(name).toString();
        found << name + QLatin1Char('=') + value;
        all = all && value == field.section(QLatin1Char('='), 1);
    }
    *seen = found.join(QLatin1Char(' '));
    return all;
}

QString CampaignAction::imageProblem() const
{
    // Only upgrades depend on a file; the current digest is compared with the one recorded when
    // the action was parsed.
    if (kind != Upgrade || fileDigest(file) == sha256)
        return QString();
    return QStringLiteral("firmware file \"%1\" has changed or is gone since the campaign was created").arg(file);
}
