/*
 * Implements the campaign command: each entry point reads the subcommand from the first argument,
 * opens the site database named by --db and, except for create and list, finds the campaign named
 * by --name. runCampaignCommand answers create, pause, report and list from the database alone and
 * sends every word other than create, pause and report to list, so start, resume and retry must be
 * routed to campaignSession, as campaignWorksDevices tells. campaignSession checks the campaign's
 * state and --failed, takes a per-campaign lock file beside the database and hands both the
 * database and the lock to a CampaignSession that owns them for the run. Every bad input ends as a
 * UsageError.
 */
#include "campaigncommand.h"

#include <QFile>
#include <QJsonArray>
#include <QLockFile>
#include <QSaveFile>

#include "argcheck.h"
#include "campaignaction.h"
#include "campaignreport.h"
#include "campaignsession.h"
#include "campaignstore.h"
#include "exitcodes.h"
#include "output.h"
#include "sitedatabase.h"

namespace {

// Wave size used by create when --first-wave is not given.
constexpr int DEFAULT_FIRST_WAVE = 5;
// Upper bound accepted for --first-wave and --max-failures.
constexpr int MAX_DEVICES = 1000000;

// A missing first argument reads as an empty word, which is not in the list, so the error quotes
// it as "". All three entry points call this, so each one rejects an unknown subcommand on its
// own.
QString subcommand(const Invocation &inv)
{
    static const QStringList known = {QStringLiteral("create"), QStringLiteral("start"), QStringLiteral("pause"),
                                      QStringLiteral("resume"), QStringLiteral("retry"), QStringLiteral("report"),
                                      QStringLiteral("list")};
    const QString word = inv.args.value(0);
    if (!known.contains(word))
        throw UsageError{QStringLiteral("campaign needs one of %1, got \"%2\"").arg(known.join(QStringLiteral(", ")), word)};
    return word;
}

// An option that is absent and one given with an empty value are refused alike; the error names
// the subcommand and carries the option name as its second field.
QString required(const Invocation &inv, const char *option)
{
    const QString name = QLatin1String(option);
    const QString value = inv.options.value(name);
    if (value.isEmpty())
        throw UsageError{QStringLiteral("campaign %1 needs %2").arg(inv.args.value(0), name), name};
    return value;
}

// The caller owns the opened database; an open failure turns the database's own error text into a
// usage error on --db.
std::unique_ptr<SiteDatabase> openSite(const Invocation &inv)
{
    auto site = std::make_unique<SiteDatabase>();
    if (!site->open(required(inv, "--db")))
        throw UsageError{site->lastError(), QStringLiteral("--db")};
    return site;
}

// The lookup runs through a CampaignStore on the site's connection; an unknown name throws with
// the store's error text, attributed to --name.
CampaignRecord findCampaign(SiteDatabase &site, const Invocation &inv)
{
    CampaignRecord record;
    CampaignStore store(site.connection());
    if (!store.find(required(inv, "--name"), &record))
        throw UsageError{store.lastError(), QStringLiteral("--name")};
    return record;
}

// "kind=node station=1234,5678 version=010245 ids=0A1B2C,0A1B2D"
DeviceSelection parseSelection(const QString &text, QJsonObject *stored)
{
    DeviceSelection selection;
    // Each space-separated word splits at its first '=': the key is the text before it and the
    // value is everything after, so commas and later '=' stay in the value. A repeated key
    // overwrites kind, version and ids but appends to stations.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const QString value = word.section(QLatin1Char('='), 1);
        const QStringList list = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (key == QLatin1String("kind")) {
            // The kind is kept in its canonical name form, which kindOf turns back into a
            // DeviceType below.
            selection.kind = kindName(parseKind(value));
        } else if (key == QLatin1String("station")) {
            for (const QString &id : list)
                selection.stations << parseDeviceId(DEVICE_STATION, id, QStringLiteral("station"));
        } else if (key == QLatin1String("version")) {
            selection.appVersion = value.toUpper();
        } else if (key == QLatin1String("ids")) {
            // The ids are kept raw here because their device kind may only be known from a kind=
            // that comes later in the text; they are checked at the end.
            selection.ids = list;
        } else {
            throw UsageError{QStringLiteral("--select takes kind=, station=, version= and ids=, got \"%1\"").arg(word),
                             QStringLiteral("--select")};
        }
    }
    if (selection.kind.isEmpty())
        throw UsageError{QStringLiteral("--select needs kind=station, kind=node or kind=dtu"), QStringLiteral("--select")};
    // If kindOf does not set it, the ids are checked as node ids.
    DeviceType kind = DEVICE_NODE;
    SiteDatabase::kindOf(selection.kind, &kind);
    // Each id is replaced by its parsed form, and the JSON written to *stored holds that
    // normalized selection, which is what the campaign record keeps.
    for (QString &id : selection.ids)
        id = parseDeviceId(kind, id, QStringLiteral("ids"));
    *stored = {{QStringLiteral("kind"), selection.kind},
               {QStringLiteral("stations"), QJsonArray::fromStringList(selection.stations)},
               {QStringLiteral("version"), selection.appVersion},
               {QStringLiteral("ids"), QJsonArray::fromStringList(selection.ids)}};
    return selection;
}

// Absent gives the fallback; present must parse as an integer from 0 to MAX_DEVICES, so
// --max-failures 0 is valid.
int optionalCount(const Invocation &inv, const char *option, int fallback)
{
    const QString name = QLatin1String(option);
    return inv.options.contains(name) ? int(parseInteger(inv.options.value(name), 0, MAX_DEVICES, name)) : fallback;
}

// The action is parsed against the selection's device kind, and the device list is built from the
// site's matching devices with the first wave marked by devicesFor; an empty match stops here,
// before the store is touched.
int create(const Invocation &inv, Output &out)
{
    const std::unique_ptr<SiteDatabase> site = openSite(inv);
    CampaignRecord record;
    record.name = required(inv, "--name");
    const DeviceSelection selection = parseSelection(required(inv, "--select"), &record.selection);
    DeviceType kind = DEVICE_NODE;
    SiteDatabase::kindOf(selection.kind, &kind);
    record.action = CampaignAction::parse(required(inv, "--action"), kind).toJson();
    record.firstWave = optionalCount(inv, "--first-wave", DEFAULT_FIRST_WAVE);
    record.maxFailures = optionalCount(inv, "--max-failures", 0);
    const QList<CampaignDevice> devices = CampaignStore::devicesFor(site->devices(selection), record.firstWave);
    if (devices.isEmpty())
        throw UsageError{QStringLiteral("no device in %1 matches the selection (see parklink site show)").arg(site->fileName())};
    CampaignStore store(site->connection());
    if (!store.create(&record, devices))
        throw UsageError{store.lastError(), QStringLiteral("--name")};
    // The first-wave count is capped by the device total: 3 matching devices with a first wave of
    // 5 print "3 in the first wave".
    out.result(QStringLiteral("campaign %1 created: %2 devices, %3 in the first wave")
                   .arg(record.name)
                   .arg(devices.size())
                   .arg(qMin(record.firstWave, int(devices.size()))));
    return ExitCode::Done;
}

// Only the pause request is recorded in the database; the process running the campaign acts on it.
// If the request is refused, the error gives the campaign's current state.
int pause(const Invocation &inv, Output &out)
{
    const std::unique_ptr<SiteDatabase> site = openSite(inv);
    const CampaignRecord record = findCampaign(*site, inv);
    CampaignStore store(site->connection());
    if (!store.requestPause(record.id))
        throw UsageError{QStringLiteral("campaign %1 is %2, not running").arg(record.name, record.state)};
    out.result(QStringLiteral("campaign %1: pause asked; the running process finishes its tasks and ends").arg(record.name));
    return ExitCode::Done;
}

// The format defaults to md; the report text is built from the record and its devices as read from
// the store.
int report(const Invocation &inv, Output &out)
{
    const std::unique_ptr<SiteDatabase> site = openSite(inv);
    const CampaignRecord record = findCampaign(*site, inv);
    CampaignReport::Format format = CampaignReport::Markdown;
    const QString formatName = inv.options.value(QStringLiteral("--format"), QStringLiteral("md"));
    if (!CampaignReport::formatOf(formatName, &format))
        throw UsageError{QStringLiteral("--format must be md, html or csv, got \"%1\"").arg(formatName),
                         QStringLiteral("--format")};
    const QString text = CampaignReport(record, CampaignStore(site->connection()).devices(record.id)).text(format);
    const QString path = inv.options.value(QStringLiteral("--output"));
    // Without --output the report goes to the result output, with surrounding whitespace trimmed.
    if (path.isEmpty()) {
        out.result(text.trimmed());
        return ExitCode::Done;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, write or commit leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        out.error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return ExitCode::OutputFailed;
    }
    out.info(QStringLiteral("report written to %1").arg(path));
    return ExitCode::Done;
}

// Prints one result line, or one JSON object, per campaign, with the device counts from a
// CampaignReport; a site with no campaigns prints nothing and still returns Done.
int list(const Invocation &inv, Output &out)
{
    const std::unique_ptr<SiteDatabase> site = openSite(inv);
    CampaignStore store(site->connection());
    for (const CampaignRecord &record : store.campaigns()) {
        const CampaignReport summary(record, store.devices(record.id));
        if (out.json()) {
            out.object({{QStringLiteral("name"), record.name}, {QStringLiteral("state"), record.state},
                        {QStringLiteral("action"), record.action}, {QStringLiteral("devices"), summary.counts()}});
        } else {
            out.result(QStringLiteral("%1  %2  %3").arg(record.name, record.state, summary.counts()));
        }
    }
    return ExitCode::Done;
}

} // namespace

// Throws UsageError for an unknown subcommand, like the other entry points.
bool campaignWorksDevices(const Invocation &invocation)
{
    const QString word = subcommand(invocation);
    return word == QLatin1String("start") || word == QLatin1String("resume") || word == QLatin1String("retry");
}

int runCampaignCommand(const Invocation &invocation, Output &out)
{
    const QString word = subcommand(invocation);
    if (word == QLatin1String("create"))
        return create(invocation, out);
    if (word == QLatin1String("pause"))
        return pause(invocation, out);
    if (word == QLatin1String("report"))
        return report(invocation, out);
    return list(invocation, out);
}

// The --failed check runs both ways: retry requires it, and start and resume refuse it.
std::unique_ptr<Activity> campaignSession(const Invocation &invocation, Output &out)
{
    const QString word = subcommand(invocation);
    const bool failedOnly = invocation.options.contains(QStringLiteral("--failed"));
    if (word == QLatin1String("retry") && !failedOnly)
        throw UsageError{QStringLiteral("campaign retry works the failed devices: add --failed")};
    if (word != QLatin1String("retry") && failedOnly)
        throw UsageError{QStringLiteral("--failed goes with campaign retry")};
    std::unique_ptr<SiteDatabase> site = openSite(invocation);
    const CampaignRecord record = findCampaign(*site, invocation);
    // start is accepted only for a campaign still in the created state; a done campaign can only
    // be retried with --failed.
    if (word == QLatin1String("start") && record.state != QLatin1String("created"))
        throw UsageError{QStringLiteral("campaign %1 has been started before (%2): use campaign resume")
                             .arg(record.name, record.state)};
    if (record.state == QLatin1String("done") && !failedOnly)
        throw UsageError{QStringLiteral("campaign %1 is done").arg(record.name)};
    // Two runs of one campaign would work its devices twice. The lock of a
    // process that died (kill -9) is taken over.
    auto lock = std::make_unique<QLockFile>(QStringLiteral("%1.campaign-%2.lock").arg(site->fileName()).arg(record.id));
    // A stale time of 0 means the lock's age never makes it stale, so a long run keeps its lock;
    // tryLock still takes over a lock whose owning process no longer exists.
    lock->setStaleLockTime(0);
    if (!lock->tryLock()) {
        qint64 pid = 0;
        QString host, program;
        // If the lock info cannot be read, pid stays 0 and the message names process 0.
        lock->getLockInfo(&pid, &host, &program);
        throw UsageError{QStringLiteral("campaign %1 is being run by process %2").arg(record.name).arg(pid)};
    }
    // A negative idle time is clamped to 0, and devices are worked in parallel unless
    // --one-station-at-a-time is given.
    auto session = std::make_unique<CampaignSession>(&out, std::move(site), record, invocation.connection,
                                                     qMax(0, invocation.idleSeconds), failedOnly,
                                                     !invocation.options.contains(QStringLiteral("--one-station-at-a-time")));
    // The session owns the lock from here on, so it is released only when the session is
    // destroyed.
    session->keep(std::move(lock));
    return session;
}
