#ifndef PARKLINK_GATEWAY_STATEDATABASE_H
#define PARKLINK_GATEWAY_STATEDATABASE_H

#include <QSqlDatabase>
#include <QString>

// The file in the gateway's state directory (SQLite) that holds what must
// survive a restart: the outbox of states not yet at the broker, and what
// the gateway knows of its stations and nodes. Its tables belong to the
// classes that use them; this class opens the file and lays them out.
class StateDatabase
{
public:
    StateDatabase();
    ~StateDatabase();
    StateDatabase(const StateDatabase &) = delete;
    StateDatabase &operator=(const StateDatabase &) = delete;

    // Creates the directory and the file as needed; false with a message
    // when either cannot be used.
    bool open(const QString &directory, QString *error);
    QSqlDatabase connection() const;

private:
    bool run(const QString &statement, QString *error);

    QString connectionName;
};

#endif // PARKLINK_GATEWAY_STATEDATABASE_H
