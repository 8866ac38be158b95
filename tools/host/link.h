#ifndef PARKLINK_HOST_LINK_H
#define PARKLINK_HOST_LINK_H

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

#include "connectionchoice.h"

class KTAbstractConnection;
class KTConnectionManager;
class QHostInfo;
class BuiltinSimulator;

// Opens the one connection of a run and attaches it to the task service's
// connection manager: a serial port, a TCP client (direct or through the
// application server), a TCP server that stations dial into, UDP, or the
// built-in simulator behind a pseudo-terminal.
class Link : public QObject
{
    Q_OBJECT
public:
    // Attaches the connection to `connections`, the default task service's
    // manager when none is given.
    explicit Link(const ConnectionChoice &choice, QObject *parent = nullptr,
                  KTConnectionManager *connections = nullptr);
    ~Link() override;

    // Over UDP the peer learns where we are from a subscription naming the
    // device; set before open().
    void setSubscription(const QString &deviceId);
    // ready() or failed() follows, later when a host name is looked up,
    // while a TCP connection is being made or while a listening link waits
    // for a station to dial in; the thread never waits for any of them.
    void open();
    void close();

signals:
    void ready();
    void failed(const QString &reason);
    void lost(const QString &reason);
    // A listening link has no station connected any more, after one had
    // dialled in: a command waiting for a station's answer cannot get one,
    // while a watcher may wait for the next station.
    void stationsGone(const QString &reason);
    // What happens on the way that a person may want to know: a station
    // dialling in or leaving, the wait for one.
    void notice(const QString &text);

private:
    bool needsLookup() const;
    void hostFound(const QHostInfo &info);
    void openTransport(const QString &address);
    KTAbstractConnection *createTransport(const QString &address, QString *error);
    KTAbstractConnection *serialPort(const QString &name, bool wired);
    KTAbstractConnection *startSimulator(QString *error);
    QString openFailure() const;
    void waitForStation();
    void waitForConnection();
    void peerGone(const QString &key);
    void linkLost(const QString &reason);

    KTConnectionManager *manager() const { return connections; }

    ConnectionChoice choice;
    KTConnectionManager *connections;
    QString subscribeId;
    std::unique_ptr<BuiltinSimulator> simulator;
    QTimer stationWait;
    int lookupId = -1;
    bool opened = false;
    bool waiting = false;
    bool connecting = false;
    bool lostReported = false;
    QSet<QString> stations;   // Listen: the stations connected now, by key
};

#endif // PARKLINK_HOST_LINK_H
