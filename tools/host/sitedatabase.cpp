#include "sitedatabase.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "taskresult.h"

namespace {

// The steps that bring a file from one schema version to the next: entry
// N takes a file of version N to N + 1. A released step is never changed;
// a new version appends a step.
const char *const MIGRATION_TO_1[] = {
    "CREATE TABLE devices ("
    " kind TEXT NOT NULL CHECK (kind IN ('station','node','dtu')),"
    " id TEXT NOT NULL,"
    " station TEXT,"
    " app_version TEXT,"
    " boot_version TEXT,"
    " voltage REAL,"
    " first_seen TEXT,"
    " last_seen TEXT,"
    " parameters TEXT,"
    " parameters_read TEXT,"
    " state TEXT,"
    " state_read TEXT,"
    " PRIMARY KEY (kind, id))",
    "CREATE TABLE station_nodes ("
    " station TEXT NOT NULL,"
    " node TEXT NOT NULL,"
    " read_at TEXT NOT NULL,"
    " PRIMARY KEY (station, node))",
    "CREATE TABLE campaigns ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE,"
    " action TEXT NOT NULL,"
    " selection TEXT NOT NULL,"
    " first_wave INTEGER NOT NULL,"
    " max_failures INTEGER NOT NULL,"
    " state TEXT NOT NULL CHECK (state IN ('created','running','paused','stopped','done')),"
    " stop_reason TEXT,"
    " created TEXT NOT NULL,"
    " started TEXT,"
    " ended TEXT)",
    "CREATE TABLE tasks ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " command TEXT NOT NULL,"
    " written TEXT,"
    " state TEXT NOT NULL,"
    " content TEXT,"
    " campaign INTEGER REFERENCES campaigns(id))",
    "CREATE TABLE campaign_devices ("
    " campaign INTEGER NOT NULL REFERENCES campaigns(id) ON DELETE CASCADE,"
    " kind TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " station TEXT,"
    " wave INTEGER NOT NULL,"
    " state TEXT NOT NULL CHECK (state IN ('pending','running','done','failed')),"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " reason TEXT,"
    " version_before TEXT,"
    " version_after TEXT,"
    " started TEXT,"
    " ended TEXT,"
    " PRIMARY KEY (campaign, kind, id))",
    "CREATE INDEX tasks_device ON tasks (kind, id)",
    "CREATE INDEX tasks_campaign ON tasks (campaign)",
    nullptr,
};

// Indexed by the file's current version; each entry is a list of statements closed by nullptr.
// With one entry here, the assert holds only while SCHEMA_VERSION is 1.
const char *const *const MIGRATIONS[] = {MIGRATION_TO_1};
static_assert(sizeof(MIGRATIONS) / sizeof(MIGRATIONS[0]) == SiteDatabase::SCHEMA_VERSION,
              "one migration step per schema version");

// A sighting never moves last_seen back (an older frame read late) and
// keeps first_seen once set; null values keep what is stored.
const char UPSERT_SIGHTING[] =
    "INSERT INTO devices (kind, id, station, app_version, boot_version, voltage, first_seen, last_seen)"
    " VALUES (:kind, :id, :station, :app, :boot, :voltage, :time, :time)"
    " ON CONFLICT (kind, id) DO UPDATE SET"
    " station = COALESCE(excluded.station, station),"
    " app_version = COALESCE(excluded.app_version, app_version),"
    " boot_version = COALESCE(excluded.boot_version, boot_version),"
    " voltage = CASE WHEN excluded.voltage IS NULL OR excluded.last_seen < COALESCE(last_seen, '')"
    "   THEN voltage ELSE excluded.voltage END,"
    " first_seen = COALESCE(first_seen, excluded.first_seen),"
    " last_seen = MAX(COALESCE(last_seen, ''), excluded.last_seen)";

// These update an existing row only; recordRead() runs the sighting upsert first in the same
// transaction so the row is there.
const char UPDATE_PARAMETERS[] =
    "UPDATE devices SET parameters = :values, parameters_read = :time WHERE kind = :kind AND id = :id";
const char UPDATE_STATE[] =
    "UPDATE devices SET state = :values, state_read = :time WHERE kind = :kind AND id = :id";

// deviceFrom() reads these columns by position 0 to 11, so their order and that function change
// together.
const char DEVICE_COLUMNS[] =
    "SELECT kind, id, station, app_version, boot_version, voltage, first_seen, last_seen,"
    " parameters, parameters_read, state, state_read FROM devices";

struct KindName {
    DeviceType kind;
    const char *name;
};
const KindName KIND_NAMES[] = {
    {DEVICE_STATION, "station"},
    {DEVICE_NODE, "node"},
    {DEVICE_DTU, "dtu"},
};

// A null QString binds SQL NULL, which lets COALESCE in the upsert keep the stored value; an empty
// but non-null string is stored as empty text.
QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A NULL column or text that is not a JSON object yields an empty object.
QJsonObject jsonObject(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// "?, ?, ?" for an IN list of `count` bound values.
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// A NULL voltage leaves SiteDevice's own default; empty time columns become invalid QDateTimes
// through timeOf().
SiteDevice deviceFrom(const QSqlQuery &row)
{
    SiteDevice device;
    device.kind = row.value(0).toString();
    device.id = row.value(1).toString();
    device.station = row.value(2).toString();
    device.appVersion = row.value(3).toString();
    device.bootVersion = row.value(4).toString();
    if (!row.value(5).isNull())
        device.voltage = row.value(5).toDouble();
    device.firstSeen = SiteDatabase::timeOf(row.value(6).toString());
    device.lastSeen = SiteDatabase::timeOf(row.value(7).toString());
    device.parameters = jsonObject(row.value(8));
    device.parametersRead = SiteDatabase::timeOf(row.value(9).toString());
    device.state = jsonObject(row.value(10));
    device.stateRead = SiteDatabase::timeOf(row.value(11).toString());
    return device;
}

// Gives each instance a distinct connection name (parklink-site-0, parklink-site-1, ...), even
// when instances are built on different threads, since Qt registers connections by name
// process-wide.
QAtomicInt connectionCount;

} // namespace

SiteDatabase::SiteDatabase()
    : connectionName(QStringLiteral("parklink-site-%1").arg(connectionCount.fetchAndAddRelaxed(1)))
{
}

SiteDatabase::~SiteDatabase()
{
    close();
}

bool SiteDatabase::open(const QString &fileName)
{
    // Closing first lets open() be called again on another file.
    close();
    // On failure the connection is removed so isOpen() reports false, while the reason from the
    // failing step is kept.
    if (!openConnection(fileName) || !migrate()) {
        const QString problem = error;
        close();
        return fail(problem);
    }
    return true;
}

bool SiteDatabase::openConnection(const QString &fileName)
{
    // The name is free here, because open() has just closed it; the result is invalid when the
    // QSQLITE driver is missing.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!database.isValid())
        return fail(QStringLiteral("SQLite is not available to Qt (Debian: libqt5sql5-sqlite)"));
    database.setDatabaseName(fileName);
    // Another program (a campaign, the window) may be writing the same file.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.open())
        return fail(QStringLiteral("cannot open %1: %2").arg(fileName, database.lastError().text()));
    return true;
}

void SiteDatabase::close()
{
    // The check lets close() run any number of times, from open() and from the destructor alike.
    if (!QSqlDatabase::contains(connectionName))
        return;
    // The QSqlDatabase used here is a temporary, so no handle to the connection remains when its
    // name is removed on the next line.
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

bool SiteDatabase::isOpen() const
{
    // The contains() check comes first, so an instance that was never opened or was closed reports
    // false.
    return QSqlDatabase::contains(connectionName) && connection().isOpen();
}

QString SiteDatabase::fileName() const
{
    return connection().databaseName();
}

QSqlDatabase SiteDatabase::connection() const
{
    return QSqlDatabase::database(connectionName, false);
}

// Returns false so that callers can write `return fail(...)` or `ok || fail(...)`.
bool SiteDatabase::fail(const QString &problem)
{
    error = problem;
    return false;
}

// Each step runs in a transaction of its own together with the new
// version number, so a step that fails leaves the file as it was.
bool SiteDatabase::migrate()
{
    QSqlDatabase database = connection();
    QSqlQuery query(database);
    const QString name = database.databaseName();
    // A new, empty file reports version 0 and so runs every step from the start.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(QStringLiteral("%1 is not a site database: %2").arg(name, query.lastError().text()));
    const int version = query.value(0).toInt();
    // A file from a newer schema is refused rather than used with this program's statements.
    if (version > SCHEMA_VERSION) {
        return fail(QStringLiteral("%1 has schema version %2, newer than this program's %3: use a newer parklink")
                        .arg(name)
                        .arg(version)
                        .arg(SCHEMA_VERSION));
    }
    // None takes effect inside a transaction. Written ahead to a log and
    // synced at checkpoints: what was committed survives the program being
    // killed, and a survey's stream of sightings stays cheap.
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON"))
        || !query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))
        || !query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return fail(QStringLiteral("%1: %2").arg(name, query.lastError().text()));
    // For a file at version 0: step 0 runs MIGRATION_TO_1 and sets user_version to 1 in one
    // transaction; a file already at 1 skips the loop.
    for (int step = version; step < SCHEMA_VERSION; ++step) {
        if (!database.transaction())
            return fail(QStringLiteral("%1: %2").arg(name, database.lastError().text()));
        bool applied = true;
        // Stops at the first statement that fails.
        for (const char *const *statement = MIGRATIONS[step]; applied && *statement; ++statement)
            applied = query.exec(QLatin1String(*statement));
        applied = applied && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        if (!applied) {
            // The error text is taken before the rollback runs.
            const QString problem = query.lastError().text();
            database.rollback();
            return fail(QStringLiteral("%1: cannot bring the schema from version %2 to %3: %4")
                            .arg(name)
                            .arg(step)
                            .arg(step + 1)
                            .arg(problem));
        }
        if (!database.commit())
            return fail(QStringLiteral("%1: %2").arg(name, database.lastError().text()));
    }
    return true;
}

// A NaN voltage binds NULL and keeps the stored one. For a frame read late, with time T1 older
// than the stored last_seen T2, last_seen stays T2 and the voltage is not replaced. A non-null
// station or version is taken from any sighting.
bool SiteDatabase::upsertSighting(const DeviceSighting &sighting)
{
    QSqlQuery query(connection());
    query.prepare(QLatin1String(UPSERT_SIGHTING));
    query.bindValue(QStringLiteral(":kind"), kindName(sighting.kind));
    query.bindValue(QStringLiteral(":id"), sighting.id);
    query.bindValue(QStringLiteral(":station"), textOrNull(sighting.station));
    query.bindValue(QStringLiteral(":app"), textOrNull(sighting.appVersion));
    query.bindValue(QStringLiteral(":boot"), textOrNull(sighting.bootVersion));
    query.bindValue(QStringLiteral(":voltage"), qIsNaN(sighting.voltage) ? QVariant() : QVariant(sighting.voltage));
    query.bindValue(QStringLiteral(":time"), timeText(sighting.time));
    // Returns false with the reason in error when the statement fails.
    return query.exec() || fail(query.lastError().text());
}

bool SiteDatabase::recordSighting(const DeviceSighting &sighting)
{
    return upsertSighting(sighting);
}

// The upsert and the UPDATE statement run in one transaction, so either both the sighting and the
// values are stored or neither is. `statement` must bind :values, :time, :kind and :id, as
// UPDATE_PARAMETERS and UPDATE_STATE do.
bool SiteDatabase::recordRead(const DeviceSighting &sighting, const QJsonObject &values, const char *statement)
{
    QSqlDatabase database = connection();
    if (!database.transaction())
        return fail(database.lastError().text());
    QSqlQuery query(database);
    query.prepare(QLatin1String(statement));
    query.bindValue(QStringLiteral(":values"), jsonText(values));
    query.bindValue(QStringLiteral(":time"), timeText(sighting.time));
    query.bindValue(QStringLiteral(":kind"), kindName(sighting.kind));
    query.bindValue(QStringLiteral(":id"), sighting.id);
    if (!upsertSighting(sighting) || !query.exec()) {
        // If the upsert failed, the UPDATE never ran and has no error; the reason is then the one
        // upsertSighting() left in error.
        const QString problem = query.lastError().isValid() ? query.lastError().text() : error;
        database.rollback();
        return fail(problem);
    }
    return database.commit() || fail(database.lastError().text());
}

bool SiteDatabase::recordParameters(const DeviceSighting &sighting, const QJsonObject &values)
{
    return recordRead(sighting, values, UPDATE_PARAMETERS);
}

bool SiteDatabase::recordState(const DeviceSighting &sighting, const QJsonObject &values)
{
    return recordRead(sighting, values, UPDATE_STATE);
}

// Replaces the station's whole list in one transaction: the old rows are deleted and each given
// node is inserted. An empty list leaves the station with no nodes. A repeated node keeps one row
// through OR REPLACE.
bool SiteDatabase::recordNodeList(const QString &station, const QStringList &nodes, const QDateTime &time)
{
    QSqlDatabase database = connection();
    if (!database.transaction())
        return fail(database.lastError().text());
    QSqlQuery forget(database);
    forget.prepare(QStringLiteral("DELETE FROM station_nodes WHERE station = ?"));
    forget.addBindValue(station);
    bool stored = forget.exec();
    QSqlQuery list(database);
    list.prepare(QStringLiteral("INSERT OR REPLACE INTO station_nodes (station, node, read_at) VALUES (?, ?, ?)"));
    // A node not heard yet is known only as listed: no first or last seen.
    QSqlQuery listed(database);
    // A node that already has a devices row keeps it untouched, its station included.
    listed.prepare(QStringLiteral("INSERT INTO devices (kind, id, station) VALUES ('node', ?, ?)"
                                  " ON CONFLICT (kind, id) DO NOTHING"));
    for (int i = 0; stored && i < nodes.size(); ++i) {
        list.addBindValue(station);
        list.addBindValue(nodes.at(i));
        list.addBindValue(timeText(time));
        listed.addBindValue(nodes.at(i));
        listed.addBindValue(station);
        stored = list.exec() && listed.exec();
    }
    if (!stored) {
        // Only the query that failed carries error text, so joining all three and trimming the
        // result gives its message.
        QString problem = forget.lastError().text() + list.lastError().text() + listed.lastError().text();
        database.rollback();
        return fail(problem.trimmed());
    }
    return database.commit() || fail(database.lastError().text());
}

// Returns the new row's seq, or -1 with the reason in error. An empty `written` is stored as NULL,
// and so is a campaign of 0 or less.
qint64 SiteDatabase::recordTask(const TaskResult &result, const QString &written, const QDateTime &time,
                                qint64 campaign)
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("INSERT INTO tasks (time, kind, id, command, written, state, content, campaign)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(timeText(time));
    query.addBindValue(kindName(result.kind));
    query.addBindValue(result.deviceId);
    query.addBindValue(result.command);
    query.addBindValue(written.isEmpty() ? QVariant() : QVariant(written));
    query.addBindValue(result.shownStateName());
    query.addBindValue(result.content);
    query.addBindValue(campaign > 0 ? QVariant(campaign) : QVariant());
    if (!query.exec()) {
        fail(query.lastError().text());
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

// Each non-empty field of the selection adds a condition, and all conditions must hold together;
// an empty selection lists every device. The devices come stations first, then nodes, then DTUs,
// each group sorted by id. When the query fails, error is set and the list is empty.
QList<SiteDevice> SiteDatabase::devices(const DeviceSelection &selection) const
{
    QStringList conditions;
    QVariantList values;
    if (!selection.kind.isEmpty()) {
        conditions << QStringLiteral("kind = ?");
        values << selection.kind;
    }
    if (!selection.stations.isEmpty()) {
        const QString marks = placeholders(selection.stations.size());
        // %1 appears twice, so each station is bound twice. For stations A and B this gives
        // "(station IN (?, ?) OR (kind = 'station' AND id IN (?, ?)))" bound with A, B, A, B,
        // which matches the devices under those stations and the stations themselves.
        conditions << QStringLiteral("(station IN (%1) OR (kind = 'station' AND id IN (%1)))").arg(marks);
        for (const QString &station : selection.stations)
            values << station;
        for (const QString &station : selection.stations)
            values << station;
    }
    if (!selection.appVersion.isEmpty()) {
        conditions << QStringLiteral("app_version = ?");
        values << selection.appVersion;
    }
    if (!selection.ids.isEmpty()) {
        conditions << QStringLiteral("id IN (%1)").arg(placeholders(selection.ids.size()));
        for (const QString &id : selection.ids)
            values << id;
    }
    QString statement = QLatin1String(DEVICE_COLUMNS);
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    statement += QStringLiteral(" ORDER BY CASE kind WHEN 'station' THEN 0 WHEN 'node' THEN 1 ELSE 2 END, id");

    QSqlQuery query(connection());
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QList<SiteDevice> found;
    if (!query.exec()) {
        error = query.lastError().text();
        return found;
    }
    while (query.next())
        found << deviceFrom(query);
    return found;
}

QStringList SiteDatabase::nodeList(const QString &station) const
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("SELECT node FROM station_nodes WHERE station = ? ORDER BY node"));
    query.addBindValue(station);
    QStringList nodes;
    // A failed query leaves error set, and the list is empty.
    if (!query.exec())
        error = query.lastError().text();
    while (query.next())
        nodes << query.value(0).toString();
    return nodes;
}

int SiteDatabase::taskCount() const
{
    QSqlQuery query(connection());
    // A query that fails counts as 0.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tasks")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

QString SiteDatabase::kindName(DeviceType kind)
{
    for (const KindName &entry : KIND_NAMES) {
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    }
    // An unknown kind gives an empty name, which the CHECK on devices.kind refuses.
    return QString();
}

// Leaves *kind untouched when the name is none of KIND_NAMES.
bool SiteDatabase::kindOf(const QString &name, DeviceType *kind)
{
    for (const KindName &entry : KIND_NAMES) {
        if (name == QLatin1String(entry.name)) {
            *kind = entry.kind;
            return true;
        }
    }
    return false;
}

QString SiteDatabase::timeText(const QDateTime &time)
{
    // Converting to UTC first makes times recorded at different offsets compare in time order as
    // text.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime SiteDatabase::timeOf(const QString &text)
{
    // A NULL or empty column gives an invalid QDateTime.
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODateWithMs);
}
