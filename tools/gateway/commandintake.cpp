/*
 * Turns one station command request into a StationQueue job, refusing it with a reason at the
 * first thing wrong. take parses the JSON, checks the request ID and reads the station from the
 * topic, checks every key's name and type, the time limit and the args, then hands a cancel to
 * takeCancel or looks the command up in a fixed table that gives its word counts, its device shape
 * and its options. The checked pieces are gathered into a CommandRequest, a firmware name is
 * resolved to a path inside the firmware directory, and makePlan builds the job's plan. Outcome
 * keeps the request and station as soon as they are known, so a later refusal can still be
 * answered on the request's result topic.
 */
#include "commandintake.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

#include <mosquitto.h>

#include "argcheck.h"
#include "commandrequest.h"

namespace {

// What a command's words start with.
enum class Shape {
    KindAndId,   // read station 1234 ...
    StationOnly  // nodes 1234 ...
};

// A switch that is true adds its flag with no value; one that is false adds nothing, the same as
// leaving it out.
struct RemoteOption {
    const char *name;
    bool takesValue;       // a text ("version": "010203"), else a switch (true or false)
};

// The word counts apply to "args" only, after kind and id: regs takes exactly 2 and write at least
// 1.
struct RemoteCommand {
    const char *name;
    Shape shape;
    int minWords;          // words after the device
    int maxWords;          // -1: no limit
    QList<RemoteOption> options;
};

// Built once on first use; findCommand hands out pointers into it, which stay valid for the rest
// of the program. Its order is the order of names in the unknown-command refusal.
const QList<RemoteCommand> &remoteCommands()
{
    static const QList<RemoteCommand> commands{
        {"read", Shape::KindAndId, 0, 0, {}},
        {"write", Shape::KindAndId, 1, -1, {}},
        {"state", Shape::KindAndId, 0, 0, {}},
        {"regs", Shape::KindAndId, 2, 2, {}},
        {"restart", Shape::KindAndId, 0, 0, {}},
        {"upgrade", Shape::KindAndId, 1, 1, {{"boot", false}, {"version", true}, {"no-notice", false}, {"to-station", false}}},
        {"nodes", Shape::StationOnly, 0, 0, {}},
        {"apn", Shape::StationOnly, 0, 0, {}},
        {"net-sleep", Shape::StationOnly, 0, 1, {}},
    };
    return commands;
}

// Exact, case-sensitive match, so "Read" is unknown. Cancel is not in the table and returns null
// here.
const RemoteCommand *findCommand(const QString &name)
{
    for (const RemoteCommand &command : remoteCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

const RemoteOption *findOption(const RemoteCommand &command, const QString &name)
{
    for (const RemoteOption &option : command.options) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// Checked by name before the table lookup, because it has no entry there.
const char CANCEL[] = "cancel";

// Every key a request may have, with the JSON type it must be. A key
// nobody reads would be a typo whose command runs without it ("option" for
// "options" upgrading the wrong firmware).
struct RequestKey {
    const char *name;
    QJsonValue::Type type;
    const char *typeText;
};

// Every JSON number has the Double type, so "timeout": 30 passes here and takeTimeLimit then
// checks that it is whole.
const RequestKey REQUEST_KEYS[] = {
    {"request", QJsonValue::String, "a text"},
    {"command", QJsonValue::String, "a text"},
    {"kind", QJsonValue::String, "a text"},
    {"id", QJsonValue::String, "a text"},
    {"args", QJsonValue::Array, "a list of texts"},
    {"options", QJsonValue::Object, "an object"},
    {"timeout", QJsonValue::Double, "a number of seconds"},
};

// The first key of `request` that is unknown or of the wrong type, as a
// refusal; empty when every key is fine.
QString badKey(const QJsonObject &request)
{
    // Each key is looked up in the table by a linear scan; the first unknown or mistyped key in
    // the object's iteration order is the one reported.
    for (auto it = request.begin(); it != request.end(); ++it) {
        const RequestKey *known = nullptr;
        for (const RequestKey &key : REQUEST_KEYS) {
            if (it.key() == QLatin1String(key.name))
                known = &key;
        }
        if (known == nullptr) {
            QStringList names;
            for (const RequestKey &key : REQUEST_KEYS)
                names << QLatin1String(key.name);
            return QStringLiteral("unknown key \"%1\": a request has only %2").arg(it.key(), names.join(QStringLiteral(", ")));
        }
        if (it.value().type() != known->type)
            return QStringLiteral("\"%1\" must be %2").arg(it.key(), QLatin1String(known->typeText));
    }
    return QString();
}

// Counted in UTF-16 units, as QString::size counts them.
const int MAX_REQUEST_ID = 128;
// Time limits of a whole command: long enough for a relayed node that
// answers late, or for a firmware transfer, short enough that a node that
// never answers does not hold its station's queue for long.
const int DEFAULT_LIMIT_S = 120;
const int DEFAULT_UPGRADE_LIMIT_S = 3600;
const int MAX_LIMIT_S = 86400;

// An absent value counts as fine and leaves the list as it was. Numbers are accepted and turned
// into text with up to 16 significant digits: 18000 becomes "18000" and 0.5 becomes "0.5". A
// boolean, null or nested item refuses the whole list.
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

// Anchored, so the whole topic must match: "parklink/station/ab12/cmd" gives "AB12", while five
// digits or an extra level give an empty text.
QString CommandIntake::stationOfTopic(const QString &topic)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("parklink/station/([0-9A-Fa-f]{4})/cmd")));
    const QRegularExpressionMatch match = pattern.match(topic);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

bool CommandIntake::validRequestId(const QString &request)
{
    static const QRegularExpression levelBreakers(QStringLiteral("[/+#]"));
    const QByteArray utf8 = request.toUtf8();
    // A lone surrogate has no UTF-8 form: the topic would name another ID.
    // The rest is what the MQTT library itself refuses in a topic (control
    // characters such as U+0085 among them), checked before anything runs.
    return !request.isEmpty() && request.size() <= MAX_REQUEST_ID && !request.contains(levelBreakers)
        && QString::fromUtf8(utf8) == request && mosquitto_validate_utf8(utf8.constData(), utf8.size()) == MOSQ_ERR_SUCCESS;
}

// A payload that is not a JSON object reads as an empty object, so its ID is empty and refused
// like any invalid one.
QString CommandIntake::requestOf(const QByteArray &payload)
{
    const QString request = QJsonDocument::fromJson(payload).object().value(QStringLiteral("request")).toString();
    return validRequestId(request) ? request : QString();
}

CommandIntake::Outcome CommandIntake::take(const QString &topic, const QByteArray &payload) const
{
    Outcome outcome;
    // Returns a copy of the outcome as it stands, so a refusal keeps whatever request, station and
    // job fields were filled in before it.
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
    if (!validRequestId(requestId)) {
        return refuse(QStringLiteral("\"request\" must be a text of 1 to %1 characters without '/', '+', '#' "
                                     "or control characters").arg(MAX_REQUEST_ID));
    }
    // Set only after the ID passes: from here on every refusal carries the ID and can be answered
    // on its result topic.
    outcome.request = requestId;
    outcome.stationId = stationOfTopic(topic);
    if (outcome.stationId.isEmpty())
        return refuse(QStringLiteral("commands go to parklink/station/<4 hex digits>/cmd"));
    const QString commandName = request.value(QStringLiteral("command")).toString();
    // Filled in before the checks below, so a refused request still reports its command;
    // takeTimeLimit also reads the command to pick its default.
    outcome.job.request = requestId;
    outcome.job.stationId = outcome.stationId;
    outcome.job.command = commandName;
    const QString keyProblem = badKey(request);
    if (!keyProblem.isEmpty())
        return refuse(keyProblem);
    const QString limitProblem = takeTimeLimit(request, &outcome.job);
    if (!limitProblem.isEmpty())
        return refuse(limitProblem);
    QStringList words;
    if (!stringList(request.value(QStringLiteral("args")), &words))
        return refuse(QStringLiteral("\"args\" must be a list of texts"));
    // The outcome is passed by value, so takeCancel fills in its own copy and returns it.
    if (commandName == QLatin1String(CANCEL))
        return takeCancel(request, words, outcome);

    const RemoteCommand *command = findCommand(commandName);
    if (command == nullptr) {
        QStringList names;
        for (const RemoteCommand &known : remoteCommands())
            names << QLatin1String(known.name);
        names << QLatin1String(CANCEL);
        return refuse(QStringLiteral("\"command\" must be one of %1").arg(names.join(QStringLiteral(", "))));
    }
    // Without kind and id the command goes to the topic's station. The ID is upper-cased, so
    // "ab12" matches station AB12.
    const QString kind = request.value(QStringLiteral("kind")).toString(QStringLiteral("station"));
    QString id = request.value(QStringLiteral("id")).toString(outcome.stationId).toUpper();
    // The refusal states the allowed count in the table's terms: regs with 3 words gives "regs
    // takes 2 words in \"args\", got 3", write gives "at least 1", and net-sleep gives "0 to 1".
    if (words.size() < command->minWords || (command->maxWords >= 0 && words.size() > command->maxWords)) {
        const QString count = command->maxWords < 0 ? QStringLiteral("at least %1").arg(command->minWords)
            : command->minWords == command->maxWords ? QString::number(command->minWords)
                                                      : QStringLiteral("%1 to %2").arg(command->minWords).arg(command->maxWords);
        return refuse(QStringLiteral("%1 takes %2 words in \"args\", got %3").arg(commandName, count).arg(words.size()));
    }

    CommandRequest cli;
    cli.command = commandName;
    // A station may only be named on its own topic; a node is reached through the topic's station,
    // and only by commands that take a kind and an ID. Any other kind, or a node with a
    // station-only command, is refused.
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
    // For station 1234, "read node 5678" becomes ["node", "5678"] followed by the words, while
    // "nodes" becomes ["1234"] followed by the words.
    cli.args = command->shape == Shape::KindAndId ? QStringList{kind, id} + words : QStringList{id} + words;

    const QJsonObject options = request.value(QStringLiteral("options")).toObject();
    for (auto it = options.begin(); it != options.end(); ++it) {
        const RemoteOption *option = findOption(*command, it.key());
        if (option == nullptr)
            return refuse(QStringLiteral("%1 takes no option \"%2\"").arg(commandName, it.key()));
        // A valued option must be a text; a switch must be a boolean, so {"boot": "yes"} and
        // {"version": 10203} are both refused.
        if (option->takesValue != it.value().isString() || (!option->takesValue && !it.value().isBool())) {
            return refuse(QStringLiteral("option \"%1\" must be %2")
                              .arg(it.key(), option->takesValue ? QStringLiteral("a text") : QStringLiteral("true or false")));
        }
        const QString flag = QStringLiteral("--") + it.key();
        if (option->takesValue)
            cli.options.insert(flag, it.value().toString());
        else if (it.value().toBool())
            cli.options.insert(flag, QString());
    }
    // upgrade takes exactly one word, so words.first() exists; args[2] holds that word after kind
    // and id, and is replaced by the resolved path.
    if (commandName == QLatin1String("upgrade")) {
        QString problem;
        const QString path = firmwarePath(words.first(), &problem);
        if (path.isEmpty())
            return refuse(problem);
        cli.args[2] = path;
    }
    // makePlan may throw UsageError for a combination the table allows but the command does not;
    // its text becomes the refusal.
    try {
        outcome.job.plan = makePlan(cli);
    } catch (const UsageError &error) {
        return refuse(error.text);
    }
    return outcome;
}

// "timeout": how long the whole command may take, in whole seconds.
QString CommandIntake::takeTimeLimit(const QJsonObject &request, StationQueue::Job *job)
{
    // With no "timeout", an upgrade gets an hour and any other command two minutes.
    const QJsonValue limit = request.value(QStringLiteral("timeout"));
    if (limit.isUndefined()) {
        job->timeLimitSeconds = job->command == QLatin1String("upgrade") ? DEFAULT_UPGRADE_LIMIT_S : DEFAULT_LIMIT_S;
        return QString();
    }
    const double seconds = limit.toDouble();
    // The type was already checked in badKey. 90.5 and 0 are refused here, and 86400 is the
    // largest limit accepted.
    if (seconds != std::floor(seconds) || seconds < 1 || seconds > MAX_LIMIT_S)
        return QStringLiteral("\"timeout\" must be a whole number of seconds from 1 to %1").arg(MAX_LIMIT_S);
    job->timeLimitSeconds = int(seconds);
    return QString();
}

// {"request": "c1", "command": "cancel", "args": ["r1"]} ends request r1 of
// the topic's station, queued or running.
CommandIntake::Outcome CommandIntake::takeCancel(const QJsonObject &request, const QStringList &words, Outcome outcome)
{
    // Exactly one word, itself a valid request ID; kind, id and options are refused, since the
    // target is named only by its ID. No plan is made, and the job carries only the ID to cancel.
    if (words.size() != 1 || !validRequestId(words.first()))
        outcome.error = QStringLiteral("cancel takes the ID of the request to cancel as its one word in \"args\"");
    else if (request.contains(QStringLiteral("kind")) || request.contains(QStringLiteral("id"))
             || request.contains(QStringLiteral("options")))
        outcome.error = QStringLiteral("cancel names the request to end in \"args\" only");
    else
        outcome.job.cancels = words.first();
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
    // A leading dot excludes ".." and hidden files; a slash or backslash excludes any directory
    // part.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('.'))) {
        *error = QStringLiteral("a firmware file is named without any directory part, got \"%1\"").arg(name);
        return QString();
    }
    // canonicalFilePath resolves links and gives an empty text for a path that does not exist, so
    // a missing directory or file, or a broken link, fails here; isFile also rules out a
    // directory.
    const QString root = QFileInfo(firmwareDir).canonicalFilePath();
    const QFileInfo file(QDir(firmwareDir).filePath(name));
    const QString resolved = file.canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty() || !file.isFile()) {
        *error = QStringLiteral("no firmware file \"%1\" in the firmware directory").arg(name);
        return QString();
    }
    // The trailing slash keeps a sibling such as "/fw-old/x.bin" from passing as inside the root
    // "/fw".
    if (!resolved.startsWith(root + QLatin1Char('/'))) {
        *error = QStringLiteral("firmware file \"%1\" lies outside the firmware directory").arg(name);
        return QString();
    }
    return resolved;
}
