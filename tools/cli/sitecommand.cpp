/*
 * Checks the arguments of the two site actions, then either builds a survey activity or prints the
 * stored devices straight away. isSiteSurvey picks the action. makeSiteSurvey checks the options
 * and opens or creates the database before handing it to a SurveySession. runSiteShow opens an
 * existing database, judges every device against the problem limits at the current UTC time, and
 * prints JSON objects, CSV lines or an aligned table. Every option check runs before openSite and
 * throws UsageError, so a bad argument stops the command before the database is touched.
 */
#include "sitecommand.h"

#include <QFileInfo>
#include <QJsonArray>

#include "argcheck.h"
#include "commandline.h"
#include "exitcodes.h"
#include "output.h"
#include "sitedatabase.h"
#include "siteproblems.h"
#include "surveysession.h"

namespace {

const char SURVEY[] = "survey";
const char SHOW[] = "show";

// An option that was not given yields an empty text, which openSite takes as a missing --db.
QString option(const Invocation &invocation, const char *name)
{
    return invocation.options.value(QLatin1String(name));
}

// A survey creates the file; show only reads one, so a mistyped name is
// not a new empty site.
std::unique_ptr<SiteDatabase> openSite(const Invocation &invocation, bool create)
{
    const QString file = option(invocation, "--db");
    // The first argument is the action word, so the message names survey or show.
    if (file.isEmpty())
        throw UsageError{QStringLiteral("site %1 needs the site's database: --db FILE").arg(invocation.args.value(0))};
    if (!create && !QFileInfo::exists(file))
        throw UsageError{QStringLiteral("there is no site database %1 (site survey creates one)").arg(file)};
    auto site = std::make_unique<SiteDatabase>();
    if (!site->open(file))
        throw UsageError{QStringLiteral("cannot use the site database: %1").arg(site->lastError())};
    return site;
}

SiteProblems::Limits problemLimits(const Invocation &invocation)
{
    SiteProblems::Limits limits;
    // Only options that are given override the defaults of Limits; --lost-after takes 1 s up to
    // 365 days, that is 31536000 s.
    if (invocation.options.contains(QStringLiteral("--lost-after"))) {
        limits.lostSeconds = int(parseInteger(option(invocation, "--lost-after"), 1, 365 * 86400,
                                              QStringLiteral("--lost-after")));
    }
    if (invocation.options.contains(QStringLiteral("--low-voltage"))) {
        bool ok = false;
        // A text that is not a number clears ok; the range is above 0 and up to 100, so "12.5"
        // passes while "0" or "abc" is refused.
        limits.lowVoltage = option(invocation, "--low-voltage").toDouble(&ok);
        if (!ok || limits.lowVoltage <= 0 || limits.lowVoltage > 100) {
            throw UsageError{QStringLiteral("--low-voltage must be volts above 0 and at most 100, got \"%1\"")
                                 .arg(option(invocation, "--low-voltage"))};
        }
    }
    return limits;
}

QStringList stationList(const Invocation &invocation)
{
    QStringList stations;
    if (!invocation.options.contains(QStringLiteral("--stations")))
        return stations;
    // Each comma-separated word is trimmed and checked as a station ID; a station named twice is
    // kept once, at its first place, and an absent option gives an empty list.
    for (const QString &word : option(invocation, "--stations").split(QLatin1Char(','))) {
        const QString id = parseDeviceId(DEVICE_STATION, word.trimmed(), QStringLiteral("--stations"));
        if (!stations.contains(id))
            stations << id;
    }
    return stations;
}

// Options that belong to one of the two only.
void refuseOptions(const Invocation &invocation, const QStringList &names, const char *command)
{
    for (const QString &name : names) {
        // Only presence counts, so even an option given with an empty value is refused.
        if (invocation.options.contains(name))
            throw UsageError{QStringLiteral("%1 does not go with site %2").arg(name, QLatin1String(command))};
    }
}

QString timeText(const QDateTime &time)
{
    // A time that was never recorded is invalid and becomes an empty cell rather than a text.
    return time.isValid() ? SiteDatabase::timeText(time) : QString();
}

QString voltageText(double voltage)
{
    // NaN means no voltage was read; otherwise one decimal, so 12.34 shows as "12.3".
    return qIsNaN(voltage) ? QString() : QString::number(voltage, 'f', 1);
}

// The columns of a device as the table and the CSV show it.
QStringList columns(const SiteDevice &device, const QStringList &problems)
{
    // The order must match HEADINGS, since both go through the same table and CSV code.
    return {device.kind,        device.id, device.station, device.appVersion, device.bootVersion,
            voltageText(device.voltage), timeText(device.lastSeen), problems.join(QStringLiteral("; "))};
}

const QStringList HEADINGS{QStringLiteral("kind"),    QStringLiteral("id"),          QStringLiteral("station"),
                           QStringLiteral("app"),     QStringLiteral("boot"),        QStringLiteral("voltage"),
                           QStringLiteral("lastSeen"), QStringLiteral("problems")};

// RFC 4180: a field with a comma, a quote or a line break goes in quotes,
// its quotes doubled.
QString csvField(const QString &field)
{
    // The loop only needs to find one of these characters; for example a"b becomes "a""b", while
    // abc is returned unchanged.
    static const QString special = QStringLiteral(",\"\r\n");
    bool quoted = false;
    for (const QChar c : field)
        quoted = quoted || special.contains(c);
    if (!quoted)
        return field;
    return QLatin1Char('"') + QString(field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << csvField(field);
    return quoted.join(QLatin1Char(','));
}

QJsonObject deviceJson(const SiteDevice &device, const QStringList &problems)
{
    // Empty texts become JSON null, so a reader can tell a value that is absent from one that was
    // read.
    auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    return {{QStringLiteral("kind"), device.kind},
            {QStringLiteral("id"), device.id},
            {QStringLiteral("station"), orNull(device.station)},
            {QStringLiteral("appVersion"), orNull(device.appVersion)},
            {QStringLiteral("bootVersion"), orNull(device.bootVersion)},
            {QStringLiteral("voltage"), qIsNaN(device.voltage) ? QJsonValue() : QJsonValue(device.voltage)},
            {QStringLiteral("firstSeen"), orNull(timeText(device.firstSeen))},
            {QStringLiteral("lastSeen"), orNull(timeText(device.lastSeen))},
            {QStringLiteral("parameters"), device.parameters},
            {QStringLiteral("parametersRead"), orNull(timeText(device.parametersRead))},
            {QStringLiteral("state"), device.state},
            {QStringLiteral("stateRead"), orNull(timeText(device.stateRead))},
            {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}};
}

// Columns as wide as their widest entry; the last one runs on.
QStringList table(const QList<QStringList> &rows)
{
    // A width is added the first time any row reaches that column, so rows of different lengths
    // still line up.
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = qMax(widths.at(i), row.at(i).length());
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row.at(i).leftJustified(widths.at(i) + 2) : row.at(i);
        // trimmed removes the padding left behind when the trailing cells are empty.
        lines << line.trimmed();
    }
    return lines;
}

} // namespace

bool isSiteSurvey(const Invocation &invocation)
{
    // A missing action is an empty text and falls into the error below.
    const QString action = invocation.args.value(0);
    if (action != QLatin1String(SURVEY) && action != QLatin1String(SHOW))
        throw UsageError{QStringLiteral("site takes survey or show, got \"%1\" (see parklink site --help)").arg(action)};
    return action == QLatin1String(SURVEY);
}

std::unique_ptr<Activity> makeSiteSurvey(const Invocation &invocation, Output *out)
{
    // --csv only shapes the output of show, so it is refused here.
    refuseOptions(invocation, {QStringLiteral("--csv")}, SURVEY);
    const QStringList stations = stationList(invocation);
    const SiteProblems::Limits limits = problemLimits(invocation);
    // The database is opened or created only after every option has passed; the session takes
    // ownership of it.
    return std::make_unique<SurveySession>(out, openSite(invocation, true), invocation.connection, stations, limits);
}

int runSiteShow(const Invocation &invocation, Output &out)
{
    refuseOptions(invocation, {QStringLiteral("--stations")}, SHOW);
    // show never talks to a device, so an explicitly chosen connection is a usage mistake.
    if (invocation.connection.explicitChoice)
        throw UsageError{QStringLiteral("site show reads the database only; it takes no connection")};
    const bool csv = invocation.options.contains(QStringLiteral("--csv"));
    if (csv && invocation.json)
        throw UsageError{QStringLiteral("--csv and --json contradict each other; choose one")};
    const SiteProblems::Limits limits = problemLimits(invocation);
    const std::unique_ptr<SiteDatabase> site = openSite(invocation, false);
    const QList<SiteDevice> devices = site->devices();
    // A single moment is used for all devices, so every "lost" judgement is made against the same
    // time.
    const SiteProblems problems(devices, limits, QDateTime::currentDateTimeUtc());
    // JSON gets one object per device, with no heading row and no summary.
    if (invocation.json) {
        for (const SiteDevice &device : devices)
            out.object(deviceJson(device, problems.of(device)));
        return ExitCode::Done;
    }
    QList<QStringList> rows{HEADINGS};
    for (const SiteDevice &device : devices)
        rows << columns(device, problems.of(device));
    // The CSV starts with the heading row and leaves out the summary, so it stays valid CSV.
    if (csv) {
        for (const QStringList &row : rows)
            out.result(csvLine(row));
        return ExitCode::Done;
    }
    for (const QString &line : table(rows))
        out.result(line);
    // The summary goes through info, so -q drops it and leaves only the table.
    for (const QString &line : problems.summary())
        out.info(line);
    return ExitCode::Done;
}
