/*
 * Checks a campaign request's JSON before anything runs. take parses the object and checks, in
 * order, the request ID, the command, the keys that command may carry and the campaign name; only
 * a start goes on to takeStart, which reads the two counts, then the selection, then the action,
 * and stops at the first problem. Each helper returns an error text that is empty on success, and
 * the first non-empty one becomes Request::error. Request IDs, campaign names and firmware names
 * are checked through the CommandIntake held as commands.
 */
#include "campaignintake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "argcheck.h"
#include "campaignaction.h"

namespace {

// The commands a campaign request may name; the check against this set comes before the key check,
// since which keys are allowed depends on the command.
const QSet<QString> COMMANDS{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("resume"),
                             QStringLiteral("retry"), QStringLiteral("report")};
const QSet<QString> KEYS{QStringLiteral("request"), QStringLiteral("command"), QStringLiteral("campaign")};
// Keys allowed on top of KEYS, and only when the command is start.
const QSet<QString> START_KEYS{QStringLiteral("action"), QStringLiteral("select"), QStringLiteral("firstWave"),
                               QStringLiteral("maxFailures")};
const QSet<QString> SELECT_KEYS{QStringLiteral("kind"), QStringLiteral("stations"), QStringLiteral("version"),
                                QStringLiteral("ids")};
// As many devices as a site may have, and then some.
const int MAX_COUNT = 100000;

// A list of texts, or an error; absent is an empty list.
QString textList(const QJsonObject &object, const QString &key, QStringList *texts)
{
    // Items before a bad one are already appended when the error returns, but callers give up on
    // any error, so the list is not used then.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return QString();
    if (!value.isArray())
        return QStringLiteral("\"%1\" must be a list of IDs").arg(key);
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return QStringLiteral("\"%1\" must be a list of IDs").arg(key);
        *texts << item.toString();
    }
    return QString();
}

// A count that is absent keeps the caller's default; given, it must be a JSON number with no
// fraction within 0 to MAX_COUNT, so 2 is taken, while 2.5 (int gives 2) and -1 are refused.
QString count(const QJsonObject &object, const QString &key, int *value)
{
    const QJsonValue given = object.value(key);
    if (given.isUndefined())
        return QString();
    const double number = given.toDouble(-1);
    if (!given.isDouble() || number != int(number) || number < 0 || number > MAX_COUNT)
        return QStringLiteral("\"%1\" must be a whole number from 0 to %2").arg(key).arg(MAX_COUNT);
    *value = int(number);
    return QString();
}

QString takeSelection(const QJsonObject &select, CampaignIntake::Request *request)
{
    // Unknown keys are refused before any value is read, so a misspelt key such as "station" fails
    // instead of silently selecting every station.
    for (auto it = select.begin(); it != select.end(); ++it) {
        if (!SELECT_KEYS.contains(it.key()))
            return QStringLiteral("\"select\" takes kind, stations, version and ids, not \"%1\"").arg(it.key());
    }
    DeviceSelection &selection = request->selection;
    DeviceType kind = DEVICE_NODE;
    selection.kind = select.value(QStringLiteral("kind")).toString();
    // kind is required: a missing or unknown text leaves kindOf false and refuses the request; it
    // also picks the device type the ids are parsed as.
    if (!SiteDatabase::kindOf(selection.kind, &kind))
        return QStringLiteral("\"select\" needs \"kind\": \"station\", \"node\" or \"dtu\"");
    const QJsonValue version = select.value(QStringLiteral("version"));
    if (!version.isUndefined() && !version.isString())
        return QStringLiteral("\"version\" must be a text");
    // An absent version becomes an empty text; a given one is upper-cased, so "01a300" is stored
    // as "01A300".
    selection.appVersion = version.toString().toUpper();
    QStringList stations;
    QString problem = textList(select, QStringLiteral("stations"), &stations);
    if (problem.isEmpty())
        problem = textList(select, QStringLiteral("ids"), &selection.ids);
    if (!problem.isEmpty())
        return problem;
    // parseDeviceId reports a bad ID by throwing UsageError; its text becomes the refusal. IDs in
    // "ids" are replaced in place by the parsed form.
    try {
        for (const QString &station : qAsConst(stations))
            selection.stations << parseDeviceId(DEVICE_STATION, station, QStringLiteral("stations"));
        for (QString &id : selection.ids)
            id = parseDeviceId(kind, id, QStringLiteral("ids"));
    } catch (const UsageError &error) {
        return error.text;
    }
    // Built from the parsed values, not the request's own text, so it carries the normalized IDs
    // and version.
    request->selectionJson = {{QStringLiteral("kind"), selection.kind},
                              {QStringLiteral("stations"), QJsonArray::fromStringList(selection.stations)},
                              {QStringLiteral("version"), selection.appVersion},
                              {QStringLiteral("ids"), QJsonArray::fromStringList(selection.ids)}};
    return QString();
}

} // namespace

CampaignIntake::Request CampaignIntake::take(const QByteArray &payload) const
{
    // request stays empty until the ID passes, which tells the caller there is no result topic to
    // answer on.
    Request request;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (!document.isObject()) {
        request.error = QStringLiteral("a campaign request is a JSON object");
        return request;
    }
    const QJsonObject object = document.object();
    const QString id = object.value(QStringLiteral("request")).toString();
    if (!CommandIntake::validRequestId(id)) {
        request.error = QStringLiteral("the request has no usable \"request\" ID");
        return request;
    }
    request.request = id;
    request.command = object.value(QStringLiteral("command")).toString();
    request.campaign = object.value(QStringLiteral("campaign")).toString();
    // Computed before the command is checked, since the key check needs it and only runs for a
    // known command.
    const bool starts = request.command == QLatin1String("start");
    if (!COMMANDS.contains(request.command)) {
        request.error = QStringLiteral("\"command\" must be start, pause, resume, retry or report");
        return request;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!KEYS.contains(it.key()) && !(starts && START_KEYS.contains(it.key()))) {
            request.error = QStringLiteral("a campaign %1 request takes no \"%2\"").arg(request.command, it.key());
            return request;
        }
    }
    if (!object.value(QStringLiteral("campaign")).isString() || !CommandIntake::validRequestId(request.campaign))
        // The name is a level of the campaign's progress topic.
        request.error = QStringLiteral("\"campaign\" must name the campaign in 1 to 128 characters without /, + or #");
    else if (starts)
        request.error = takeStart(object, &request);
    return request;
}

// Both required keys are checked by type before any value is read; firstWave keeps 1 and
// maxFailures 0 when absent.
QString CampaignIntake::takeStart(const QJsonObject &object, Request *request) const
{
    if (!object.value(QStringLiteral("select")).isObject())
        return QStringLiteral("start needs \"select\", an object");
    if (!object.value(QStringLiteral("action")).isString())
        return QStringLiteral("start needs \"action\", a text such as \"restart\"");
    QString problem = count(object, QStringLiteral("firstWave"), &request->firstWave);
    if (problem.isEmpty())
        problem = count(object, QStringLiteral("maxFailures"), &request->maxFailures);
    if (problem.isEmpty())
        problem = takeSelection(object.value(QStringLiteral("select")).toObject(), request);
    if (problem.isEmpty())
        problem = takeAction(object.value(QStringLiteral("action")).toString(), request);
    return problem;
}

// "upgrade NAME [--boot]": the name becomes the file's path inside the
// firmware directory, or the request is refused.
QString CampaignIntake::takeAction(const QString &words, Request *request) const
{
    // Only an upgrade with at least a name is rewritten; any other action, or "upgrade" alone, is
    // stored as its words unchanged.
    QStringList parts = CampaignAction::wordsOf(words);
    if (parts.size() >= 2 && parts.first() == QLatin1String("upgrade")) {
        QString problem;
        const QString path = commands.firmwarePath(parts.at(1), &problem);
        if (path.isEmpty())
            return problem;
        parts[1] = path;
    }
    request->action = parts;
    return QString();
}
