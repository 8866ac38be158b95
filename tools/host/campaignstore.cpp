/*
 * Keeps campaigns and their devices in two SQL tables and turns query rows back into
 * CampaignRecord and CampaignDevice values. devicesFor assigns the waves, and create stores a
 * campaign with its devices in one transaction. Over a run, markRunning, then deviceStarted and
 * deviceEnded for each device, then markEnded move the states on, while requestPause and
 * retryFailed change states from outside a run. A failing query's text is kept through fail, and
 * the method returns false, -1 or an empty list. Times are stored as SiteDatabase::timeText text,
 * and empty texts and invalid times are stored as NULL.
 */
#include "campaignstore.h"

#include <QJsonDocument>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "sitedatabase.h"

namespace {

// The select order that the indices in campaignOf follow; a column moved here must be moved there
// too.
const char CAMPAIGN_COLUMNS[] =
    "id, name, action, selection, first_wave, max_failures, state, stop_reason, created, started, ended";
// The select order that the indices in deviceOf follow.
const char DEVICE_COLUMNS[] =
    "kind, id, station, wave, state, attempts, reason, version_before, version_after, started, ended";

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject jsonObject(const QVariant &text)
{
    // Text that is not a JSON object, NULL included, gives an empty object.
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// An invalid time is stored as NULL, as textValue does for empty text.
QVariant timeValue(const QDateTime &time)
{
    return time.isValid() ? QVariant(SiteDatabase::timeText(time)) : QVariant();
}

QVariant textValue(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The current time in UTC, used for every stamp this store writes.
QString now()
{
    return SiteDatabase::timeText(QDateTime::currentDateTimeUtc());
}

CampaignRecord campaignOf(const QSqlQuery &row)
{
    CampaignRecord record;
    record.id = row.value(0).toLongLong();
    record.name = row.value(1).toString();
    record.action = jsonObject(row.value(2));
    record.selection = jsonObject(row.value(3));
    record.firstWave = row.value(4).toInt();
    record.maxFailures = row.value(5).toInt();
    record.state = row.value(6).toString();
    record.stopReason = row.value(7).toString();
    record.created = SiteDatabase::timeOf(row.value(8).toString());
    record.started = SiteDatabase::timeOf(row.value(9).toString());
    record.ended = SiteDatabase::timeOf(row.value(10).toString());
    return record;
}

CampaignDevice deviceOf(const QSqlQuery &row)
{
    CampaignDevice device;
    device.kind = row.value(0).toString();
    device.id = row.value(1).toString();
    device.station = row.value(2).toString();
    device.wave = row.value(3).toInt();
    device.state = row.value(4).toString();
    device.attempts = row.value(5).toInt();
    device.reason = row.value(6).toString();
    device.versionBefore = row.value(7).toString();
    device.versionAfter = row.value(8).toString();
    device.started = SiteDatabase::timeOf(row.value(9).toString());
    device.ended = SiteDatabase::timeOf(row.value(10).toString());
    return device;
}

} // namespace

// Leaves out the started and ended times.
QJsonObject CampaignDevice::toJson() const
{
    return {{QStringLiteral("kind"), kind},       {QStringLiteral("id"), id},
            {QStringLiteral("station"), station}, {QStringLiteral("wave"), wave},
            {QStringLiteral("state"), state},     {QStringLiteral("attempts"), attempts},
            {QStringLiteral("reason"), reason},   {QStringLiteral("versionBefore"), versionBefore},
            {QStringLiteral("versionAfter"), versionAfter}};
}

CampaignStore::CampaignStore(const QSqlDatabase &connection)
    : db(connection)
{
}

// Keeps the problem in error and returns false, so callers can end with return fail(...). It is
// const so read-only queries can record a failure too.
bool CampaignStore::fail(const QString &problem) const
{
    error = problem;
    return false;
}

QList<CampaignDevice> CampaignStore::devicesFor(const QList<SiteDevice> &found, int firstWave)
{
    QList<CampaignDevice> devices;
    for (const SiteDevice &selected : found) {
        CampaignDevice device;
        device.kind = selected.kind;
        device.id = selected.id;
        // Only nodes keep a station, so stations and other devices are all grouped under the empty
        // station.
        device.station = selected.kind == QLatin1String("node") ? selected.station : QString();
        // Every device starts in wave 2, and the loop below moves up to firstWave of them to wave
        // 1.
        device.wave = 2;
        devices << device;
    }
    // The first wave takes its devices from the stations in turn: it tries
    // the action on as many stations as it can, and they work it side by side.
    QMap<QString, QList<CampaignDevice *>> byStation;
    // The pointers stay valid because devices is not resized after this point.
    for (CampaignDevice &device : devices)
        byStation[device.station].append(&device);
    int chosen = 0;
    // Round r takes the r-th device of each station, in key order, with the empty station first.
    // With station A holding three nodes, B one and firstWave 3, round 0 picks A's first and B's,
    // and round 1 picks A's second. The devices.size() bound ends the loop when firstWave exceeds
    // the selection; a firstWave of 0 leaves every device in wave 2.
    for (int round = 0; chosen < firstWave && chosen < devices.size(); ++round) {
        for (QList<CampaignDevice *> &station : byStation) {
            if (round < station.size() && chosen < firstWave) {
                station.at(round)->wave = 1;
                ++chosen;
            }
        }
    }
    return devices;
}

bool CampaignStore::create(CampaignRecord *record, const QList<CampaignDevice> &devices)
{
    // The campaign row and its device rows go in together: any failed insert rolls back, so no
    // campaign is left stored without its devices.
    if (!db.transaction())
        return fail(db.lastError().text());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO campaigns (name, action, selection, first_wave, max_failures, state, created) "
                                  "VALUES (?, ?, ?, ?, ?, 'created', ?)"));
    // created is set on the caller's record, so the caller sees the stored time; id and state are
    // filled in only after the insert succeeds.
    record->created = QDateTime::currentDateTimeUtc();
    for (const QVariant &value : {QVariant(record->name), QVariant(jsonText(record->action)),
                                  QVariant(jsonText(record->selection)), QVariant(record->firstWave),
                                  QVariant(record->maxFailures), timeValue(record->created)})
        insert.addBindValue(value);
    if (!insert.exec()) {
        db.rollback();
        return fail(QStringLiteral("cannot store campaign \"%1\": %2").arg(record->name, insert.lastError().text()));
    }
    // The new row's id is what links each device row to this campaign.
    record->id = insert.lastInsertId().toLongLong();
    record->state = QStringLiteral("created");
    QSqlQuery row(db);
    row.prepare(QStringLiteral("INSERT INTO campaign_devices (campaign, kind, id, station, wave, state) "
                               "VALUES (?, ?, ?, ?, ?, 'pending')"));
    for (const CampaignDevice &device : devices) {
        for (const QVariant &value : {QVariant(record->id), QVariant(device.kind), QVariant(device.id),
                                      QVariant(device.station), QVariant(device.wave)})
            row.addBindValue(value);
        if (!row.exec()) {
            db.rollback();
            return fail(row.lastError().text());
        }
    }
    // When the commit fails, its error is recorded and the result is false.
    return db.commit() || fail(db.lastError().text());
}

bool CampaignStore::find(const QString &name, CampaignRecord *record) const
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM campaigns WHERE name = ?").arg(QLatin1String(CAMPAIGN_COLUMNS)));
    query.addBindValue(name);
    if (!query.exec())
        return fail(query.lastError().text());
    // An unknown name is an error with its own message.
    if (!query.next())
        return fail(QStringLiteral("no campaign named \"%1\"").arg(name));
    *record = campaignOf(query);
    return true;
}

QList<CampaignRecord> CampaignStore::campaigns() const
{
    QList<CampaignRecord> records;
    QSqlQuery query(db);
    // Newest first by id. A failed query leaves an empty list, with the error recorded.
    if (!query.exec(QStringLiteral("SELECT %1 FROM campaigns ORDER BY id DESC").arg(QLatin1String(CAMPAIGN_COLUMNS))))
        fail(query.lastError().text());
    while (query.next())
        records << campaignOf(query);
    return records;
}

QList<CampaignDevice> CampaignStore::devices(qint64 campaign) const
{
    QList<CampaignDevice> devices;
    QSqlQuery query(db);
    // Wave 1 comes first, and within a wave the rows keep the order they were inserted in by
    // create.
    query.prepare(QStringLiteral("SELECT %1 FROM campaign_devices WHERE campaign = ? ORDER BY wave, rowid")
                      .arg(QLatin1String(DEVICE_COLUMNS)));
    query.addBindValue(campaign);
    if (!query.exec())
        fail(query.lastError().text());
    while (query.next())
        devices << deviceOf(query);
    return devices;
}

QString CampaignStore::state(qint64 campaign) const
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT state FROM campaigns WHERE id = ?"));
    query.addBindValue(campaign);
    // An unknown id and a failed query both give an empty string, and no error is recorded.
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

bool CampaignStore::markRunning(qint64 campaign)
{
    QSqlQuery query(db);
    // COALESCE keeps the first start time when a paused or ended campaign runs again, while the
    // stop reason and end time are cleared.
    query.prepare(QStringLiteral("UPDATE campaigns SET state = 'running', stop_reason = NULL, ended = NULL, "
                                 "started = COALESCE(started, ?) WHERE id = ?"));
    query.addBindValue(now());
    query.addBindValue(campaign);
    return query.exec() || fail(query.lastError().text());
}

bool CampaignStore::markEnded(qint64 campaign, const QString &state, const QString &reason)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE campaigns SET state = ?, stop_reason = ?, ended = ? WHERE id = ?"));
    query.addBindValue(state);
    // An empty reason is stored as NULL.
    query.addBindValue(textValue(reason));
    query.addBindValue(now());
    query.addBindValue(campaign);
    return query.exec() || fail(query.lastError().text());
}

bool CampaignStore::requestPause(qint64 campaign)
{
    QSqlQuery query(db);
    // The state condition changes the row only while the campaign is running.
    query.prepare(QStringLiteral("UPDATE campaigns SET state = 'paused' WHERE id = ? AND state = 'running'"));
    query.addBindValue(campaign);
    if (!query.exec())
        return fail(query.lastError().text());
    // No changed row, whether from another state or an unknown id, is reported as not running.
    return query.numRowsAffected() == 1 || fail(QStringLiteral("the campaign is not running"));
}

bool CampaignStore::deviceStarted(qint64 campaign, const CampaignDevice &device)
{
    QSqlQuery query(db);
    // Each start counts one more attempt and clears the last attempt's reason and end, so the row
    // shows only the latest run. The row is found by campaign, kind and id.
    query.prepare(QStringLiteral("UPDATE campaign_devices SET state = 'running', attempts = attempts + 1, "
                                 "reason = NULL, started = ?, ended = NULL WHERE campaign = ? AND kind = ? AND id = ?"));
    for (const QVariant &value : {QVariant(now()), QVariant(campaign), QVariant(device.kind), QVariant(device.id)})
        query.addBindValue(value);
    return query.exec() || fail(query.lastError().text());
}

bool CampaignStore::deviceEnded(qint64 campaign, const CampaignDevice &device)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE campaign_devices SET state = ?, reason = ?, version_before = ?, "
                                 "version_after = ?, ended = ? WHERE campaign = ? AND kind = ? AND id = ?"));
    // Empty reason and versions are stored as NULL, and the end time is stamped now.
    for (const QVariant &value : {QVariant(device.state), textValue(device.reason), textValue(device.versionBefore),
                                  textValue(device.versionAfter), QVariant(now()), QVariant(campaign),
                                  QVariant(device.kind), QVariant(device.id)})
        query.addBindValue(value);
    return query.exec() || fail(query.lastError().text());
}

int CampaignStore::retryFailed(qint64 campaign)
{
    QSqlQuery query(db);
    // Failed devices return to pending with their reason cleared. Attempts and versions stay, so a
    // retry adds to the count. Returns how many were reset, or -1 on error.
    query.prepare(QStringLiteral("UPDATE campaign_devices SET state = 'pending', reason = NULL "
                                 "WHERE campaign = ? AND state = 'failed'"));
    query.addBindValue(campaign);
    if (!query.exec()) {
        fail(query.lastError().text());
        return -1;
    }
    return query.numRowsAffected();
}
