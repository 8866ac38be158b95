#include "commandintake.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "argcheck.h"
#include "commandrequest.h"

namespace {

// What a command's words start with.
enum class Shape {
    KindAndId,   // read station 1234 ...
    StationOnly  // nodes 1234 ...
};

struct RemoteCommand {
    const char *name;
    Shape shape;
    int minWords;          // words after the device
    int maxWords;          // -1: no limit
    QStringList options;   // switches and valued options it accepts
};

const QList<RemoteCommand> &remoteCommands()
{
    static const QList<RemoteCommand> commands{
        {"read", Shape::KindAndId, 0, 0, {}},
        {"write", Shape::KindAndId, 1, -1, {}},
        {"state", Shape::KindAndId, 0, 0, {}},
        {"regs", Shape::KindAndId, 2, 2, {}},
        {"restart", Shape::KindAndId, 0, 0, {}},
        {"upgrade", Shape::KindAndId, 1, 1,
         {QStringLiteral("boot"), QStringLiteral("version"), QStringLiteral("no-notice"), QStringLiteral("to-station")}},
        {"nodes", Shape::StationOnly, 0, 0, {}},
        {"apn", Shape::StationOnly, 0, 0, {}},
        {"net-sleep", Shape::StationOnly, 0, 1, {}},
    };
    return commands;
}

const RemoteCommand *findCommand(const QString &name)
{
    for (const RemoteCommand &command : remoteCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

const int MAX_REQUEST_ID = 128;

bool stringList(const QJsonValue &value, QStringList *list)
{
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString() && !item.isDouble())
            return false;
        *list << (item.isString() ? item.toString() : QString::number(item.toDouble(), 'g', 16));
    }
    return true;
}

} // namespace

CommandIntake::CommandIntake(const QString &firmwareDir)
    : firmwareDir(firmwareDir)
{
}

QString CommandIntake::stationOfTopic(const QString &topic)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("parklink/station/([0-9A-Fa-f]{4})/cmd")));
    const QRegularExpressionMatch match = pattern.match(topic);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

bool CommandIntake::validRequestId(const QString &request)
{
    static const QRegularExpression forbidden(QStringLiteral("[/+#\\x00-\\x1f]"));
    return !request.isEmpty() && request.size() <= MAX_REQUEST_ID && !request.contains(forbidden);
}

QString CommandIntake::requestOf(const QByteArray &payload)
{
    const QString request = QJsonDocument::fromJson(payload).object().value(QStringLiteral("request")).toString();
    return validRequestId(request) ? request : QString();
}

CommandIntake::Outcome CommandIntake::take(const QString &topic, const QByteArray &payload) const
{
    Outcome outcome;
    auto refuse = [&outcome](const QString &text) {
        outcome.error = text;
        return outcome;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (!document.isObject())
        return refuse(QStringLiteral("the request is not a JSON object"));
    const QJsonObject request = document.object();
    const QString requestId = request.value(QStringLiteral("request")).toString();
    if (!validRequestId(requestId))
        return refuse(QStringLiteral("\"request\" must be a text of 1 to %1 characters without '/', '+' or '#'").arg(MAX_REQUEST_ID));
    outcome.request = requestId;
    outcome.stationId = stationOfTopic(topic);
    if (outcome.stationId.isEmpty())
        return refuse(QStringLiteral("commands go to parklink/station/<4 hex digits>/cmd"));

    const QString commandName = request.value(QStringLiteral("command")).toString();
    outcome.job.request = requestId;
    outcome.job.stationId = outcome.stationId;
    outcome.job.command = commandName;
    const RemoteCommand *command = findCommand(commandName);
    if (command == nullptr) {
        QStringList names;
        for (const RemoteCommand &known : remoteCommands())
            names << QLatin1String(known.name);
        return refuse(QStringLiteral("\"command\" must be one of %1").arg(names.join(QStringLiteral(", "))));
    }
    const QString kind = request.value(QStringLiteral("kind")).toString(QStringLiteral("station"));
    QString id = request.value(QStringLiteral("id")).toString(outcome.stationId).toUpper();
    QStringList words;
    if (!stringList(request.value(QStringLiteral("args")), &words))
        return refuse(QStringLiteral("\"args\" must be a list of texts"));
    if (words.size() < command->minWords || (command->maxWords >= 0 && words.size() > command->maxWords)) {
        const QString count = command->maxWords < 0 ? QStringLiteral("at least %1").arg(command->minWords)
            : command->minWords == command->maxWords ? QString::number(command->minWords)
                                                      : QStringLiteral("%1 to %2").arg(command->minWords).arg(command->maxWords);
        return refuse(QStringLiteral("%1 takes %2 words in \"args\", got %3").arg(commandName, count).arg(words.size()));
    }

    CommandRequest cli;
    cli.command = commandName;
    if (kind == QLatin1String("station")) {
        if (id != outcome.stationId)
            return refuse(QStringLiteral("station %1 takes commands on its own topic only").arg(id));
    } else if (kind == QLatin1String("node") && command->shape == Shape::KindAndId) {
        cli.via = outcome.stationId;
    } else {
        return refuse(QStringLiteral("%1 works on station %2%3")
                          .arg(commandName, outcome.stationId,
                               command->shape == Shape::KindAndId ? QStringLiteral(" or a node behind it") : QString()));
    }
    cli.args = command->shape == Shape::KindAndId ? QStringList{kind, id} + words : QStringList{id} + words;

    const QJsonObject options = request.value(QStringLiteral("options")).toObject();
    for (auto it = options.begin(); it != options.end(); ++it) {
        if (!command->options.contains(it.key()))
            return refuse(QStringLiteral("%1 takes no option \"%2\"").arg(commandName, it.key()));
        const QString flag = QStringLiteral("--") + it.key();
        if (it.value().isBool()) {
            if (it.value().toBool())
                cli.options.insert(flag, QString());
        } else {
            cli.options.insert(flag, it.value().toString());
        }
    }
    if (commandName == QLatin1String("upgrade")) {
        if (words.isEmpty())
            return refuse(QStringLiteral("upgrade needs a firmware file name in \"args\""));
        QString problem;
        const QString path = firmwarePath(words.first(), &problem);
        if (path.isEmpty())
            return refuse(problem);
        cli.args[2] = path;
    }
    try {
        outcome.job.plan = makePlan(cli);
    } catch (const UsageError &error) {
        return refuse(error.text);
    }
    return outcome;
}

// A firmware name is a plain file name inside the firmware directory: no
// directory part, and nothing that resolves (through a link, say) outside.
QString CommandIntake::firmwarePath(const QString &name, QString *error) const
{
    if (firmwareDir.isEmpty()) {
        *error = QStringLiteral("this gateway takes no upgrades: it was started without --firmware-dir");
        return QString();
    }
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('.'))) {
        *error = QStringLiteral("a firmware file is named without any directory part, got \"%1\"").arg(name);
        return QString();
    }
    const QString root = QFileInfo(firmwareDir).canonicalFilePath();
    const QFileInfo file(QDir(firmwareDir).filePath(name));
    const QString resolved = file.canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty() || !file.isFile()) {
        *error = QStringLiteral("no firmware file \"%1\" in the firmware directory").arg(name);
        return QString();
    }
    if (!resolved.startsWith(root + QLatin1Char('/'))) {
        *error = QStringLiteral("firmware file \"%1\" lies outside the firmware directory").arg(name);
        return QString();
    }
    return resolved;
}
