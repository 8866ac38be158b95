#ifndef PARKLINK_HOST_SITEDATABASE_H
#define PARKLINK_HOST_SITEDATABASE_H

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "core/protocol/protocolparser.h"

struct TaskResult;

// A device heard, with what the frame or the read told about it. A null
// text and a NaN voltage leave what is stored as it is.
struct DeviceSighting {
    DeviceType kind = DEVICE_STATION;
    QString id;
    QString station;       // a node's station; "" for a node heard directly
    QString appVersion;
    QString bootVersion;
    double voltage = qQNaN();
    QDateTime time;
};

// A device as the site database knows it. Invalid times: never.
struct SiteDevice {
    QString kind;          // "station", "node", "dtu"
    QString id;
    QString station;
    QString appVersion;
    QString bootVersion;
    double voltage = qQNaN();
    QDateTime firstSeen;   // invalid: listed by a station but never heard
    QDateTime lastSeen;
    QJsonObject parameters;
    QDateTime parametersRead;
    QJsonObject state;
    QDateTime stateRead;
};

// Which devices a query takes; an empty member takes any.
struct DeviceSelection {
    QString kind;          // "station", "node", "dtu"
    QStringList stations;  // the stations nodes are behind, or the stations themselves
    QString appVersion;
    QStringList ids;
};

// One SQLite file per site: every device seen, every task run against it,
// and the campaigns with a record per device. The schema version is the
// file's user_version; open() brings an older file up to date, one step at
// a time, and refuses a file written by a newer program. Each object has a
// connection of its own, to be used in the thread that opened it.
class SiteDatabase
{
public:
    static const int SCHEMA_VERSION = 1;

    SiteDatabase();
    ~SiteDatabase();
    SiteDatabase(const SiteDatabase &) = delete;
    SiteDatabase &operator=(const SiteDatabase &) = delete;

    // Opens or creates the file; false with lastError() set when it cannot
    // be used.
    bool open(const QString &fileName);
    void close();
    bool isOpen() const;
    QString fileName() const;
    // What went wrong with the last call that returned false.
    QString lastError() const { return error; }
    // For the classes that keep tables of their own in the file (the
    // campaigns).
    QSqlDatabase connection() const;

    bool recordSighting(const DeviceSighting &sighting);
    // A parameter or running-state read: its typed values, and the device
    // heard then.
    bool recordParameters(const DeviceSighting &sighting, const QJsonObject &values);
    bool recordState(const DeviceSighting &sighting, const QJsonObject &values);
    // A station's node list as read: it replaces the one stored, and a node
    // not known yet is entered as listed but never heard.
    bool recordNodeList(const QString &station, const QStringList &nodes, const QDateTime &time);
    // A task's end. Returns the task's number, or -1.
    qint64 recordTask(const TaskResult &result, const QString &written, const QDateTime &time,
                      qint64 campaign = 0);

    // Sorted by kind (stations, nodes, DTUs), then ID.
    QList<SiteDevice> devices(const DeviceSelection &selection = DeviceSelection()) const;
    QStringList nodeList(const QString &station) const;
    int taskCount() const;

    // "station", "node", "dtu"; and back (false for another text).
    static QString kindName(DeviceType kind);
    static bool kindOf(const QString &name, DeviceType *kind);
    // ISO 8601 in UTC with milliseconds, as the file keeps times.
    static QString timeText(const QDateTime &time);
    static QDateTime timeOf(const QString &text);

private:
    bool openConnection(const QString &fileName);
    bool migrate();
    bool fail(const QString &problem);
    bool upsertSighting(const DeviceSighting &sighting);
    bool recordRead(const DeviceSighting &sighting, const QJsonObject &values, const char *statement);

    QString connectionName;
    mutable QString error;
};

#endif // PARKLINK_HOST_SITEDATABASE_H
