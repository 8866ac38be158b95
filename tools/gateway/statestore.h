#ifndef PARKLINK_GATEWAY_STATESTORE_H
#define PARKLINK_GATEWAY_STATESTORE_H

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>

#include "framereader.h"

class Outbox;
class StateDatabase;
class StationSession;

// What the gateway knows of its stations and their nodes, and the retained
// state topics that say it: a station's status when it changes (and now and
// then for its last-seen time), a node's parking state when it changes, a
// node's heartbeats. Every state goes to the outbox. When each station was
// first seen and each node's parking state are kept on disk, so that a
// restart neither resets the one nor publishes the other again as a change.
class StateStore
{
public:
    StateStore(const QString &gateway, Outbox *outbox);

    // Takes up what an earlier run knew, and keeps what is learnt from now on.
    void restore(StateDatabase *database);

    // A station's ID became known on a connection.
    void stationBound(const QString &id);
    // A frame on a station's connection, with the node frames it carries.
    void frameHeard(StationSession *station, const ReadFrame &read, const QList<ReadFrame> &carried);
    void stationOffline(StationSession *station);

private:
    void publishStatus(StationSession *station, bool online);
    void nodeHeard(const ReadFrame &stationFrame, const ReadFrame &nodeFrame);
    // Keeps a value by ID through a prepared query, when there is a database.
    void save(QSqlQuery *query, const QString &id, const QString &value);

    QString gateway;
    Outbox *outbox;
    QHash<QString, QDateTime> firstSeen;       // by station ID
    QHash<QString, QString> parkingStates;     // by node ID
    QSqlQuery saveStation;
    QSqlQuery saveParking;
};

#endif // PARKLINK_GATEWAY_STATESTORE_H
