/*
 * Opens a SQLite file in the state directory under a connection name unique to this object, then
 * applies the schema statements in order: WAL journaling and NORMAL sync first, then the outbox,
 * stations and nodes tables where absent. Other classes reach the file through connection() and
 * prepare their own queries on it after open has succeeded.
 */
#include "statedatabase.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const char FILE_NAME[] = "gateway.sqlite";

// Written ahead to a log and not synced at every change: a change survives
// the gateway being killed, and thousands of them a second stay cheap.
const char *const SCHEMA[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=NORMAL",
    "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, topic TEXT NOT NULL,"
    " payload BLOB NOT NULL, qos INTEGER NOT NULL, retain INTEGER NOT NULL, kind INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS stations (id TEXT PRIMARY KEY, firstSeen TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS nodes (id TEXT PRIMARY KEY, parking TEXT)",
};
} // namespace

// The object's address keeps the name distinct among live instances, so two of them in one process
// do not share a Qt connection.
StateDatabase::StateDatabase()
    : connectionName(QStringLiteral("parklink-gateway-state-%1").arg(quintptr(this)))
{
}

StateDatabase::~StateDatabase()
{
    // The handle is fetched without opening and dropped within the statement, so no handle is
    // alive when the connection is removed.
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

bool StateDatabase::open(const QString &directory, QString *error)
{
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("cannot create the state directory %1").arg(directory);
        return false;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!database.isValid()) {
        *error = QStringLiteral("SQLite is not available to Qt (Debian: libqt5sql5-sqlite)");
        return false;
    }
    database.setDatabaseName(QDir(directory).filePath(QLatin1String(FILE_NAME)));
    if (!database.open()) {
        *error = QStringLiteral("cannot open %1: %2").arg(database.databaseName(), database.lastError().text());
        return false;
    }
    // The first failing statement stops the loop, with earlier ones already applied, and its
    // message gets the file path as a prefix.
    for (const char *statement : SCHEMA) {
        if (!run(QLatin1String(statement), error)) {
            *error = QStringLiteral("%1: %2").arg(database.databaseName(), *error);
            return false;
        }
    }
    return true;
}

QSqlDatabase StateDatabase::connection() const
{
    // Passing false returns the handle without opening it, so a closed database stays closed.
    return QSqlDatabase::database(connectionName, false);
}

bool StateDatabase::run(const QString &statement, QString *error)
{
    // A fresh query per statement; on failure only the driver's text goes to error, and open adds
    // the context.
    QSqlQuery query(connection());
    if (query.exec(statement))
        return true;
    *error = query.lastError().text();
    return false;
}
