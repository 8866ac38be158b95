#ifndef PARKLINK_GATEWAY_STATESTORE_H
#define PARKLINK_GATEWAY_STATESTORE_H

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "framereader.h"
#include "silencewatch.h"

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
    // A station's connection is its own again after it was not (a
    // duplicate whose other holder let the station go).
    void stationOnline(StationSession *station);
    // A station status an earlier run of the gateway left online, for a
    // station that is not connected now: published offline with `reason`.
    void stationLeftOnline(QJsonObject status, const QString &reason);
    // `reason` says why, when it is not the end of the connection.
    void stationOffline(StationSession *station, const QString &reason = QString());
    // Publishes offline every node silent for longer than `fixedMs` (when
    // above 0) or than three of its heartbeat intervals.
    void checkNodes(qint64 fixedMs);

    // Why a device went offline: how long it has been silent.
    static QString silenceReason(const SilenceWatch &watch, qint64 limitMs);

private:
    // A node as far as it has been heard: its last status and whether it
    // was last published online.
    struct NodePresence {
        SilenceWatch watch;
        QJsonObject status;
        bool online = false;
    };

    void publishStatus(StationSession *station, bool online, const QString &reason = QString());
    void nodeHeard(const ReadFrame &stationFrame, const ReadFrame &nodeFrame);
    void publishNodeStatus(const QString &id, NodePresence *node, bool online, const QString &reason = QString());
    // Keeps a value by ID through a prepared query, when there is a database.
    void save(QSqlQuery *query, const QString &id, const QString &value);

    QString gateway;
    Outbox *outbox;
    QHash<QString, QDateTime> firstSeen;       // by station ID
    QHash<QString, QString> parkingStates;     // by node ID
    QHash<QString, NodePresence> nodes;        // by node ID
    QSqlDatabase database;
    QSqlQuery saveStation;
    QSqlQuery saveParking;
};

#endif // PARKLINK_GATEWAY_STATESTORE_H
