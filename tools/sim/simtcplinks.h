#ifndef PARKLINK_SIM_SIMTCPLINKS_H
#define PARKLINK_SIM_SIMTCPLINKS_H

#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include "simlink.h"

// A host connected to one of the simulator's TCP ports.
class SimSocketLink : public SimLink
{
    Q_OBJECT
public:
    SimSocketLink(SimEngine *engine, QTcpSocket *socket, const QString &kind);

protected:
    void write(const QByteArray &bytes) override;

private:
    QTcpSocket *socket;
};

// A host in the TCP client's server mode: it names a station with a
// subscribe frame and wraps its frames for it into forward frames. Only the
// named stations are reached, both ways.
class SimAppServerLink : public SimSocketLink
{
    Q_OBJECT
public:
    SimAppServerLink(SimEngine *engine, QTcpSocket *socket);

    bool reaches(const SimDevice *device) const override;
    void subscribe(const QString &stationId) override;

private:
    QSet<QString> stations;
};

// A station's own connection to the host's TCP server; it dials again
// whenever the connection drops or cannot be made.
class SimDialLink : public SimLink
{
    Q_OBJECT
public:
    SimDialLink(SimEngine *engine, SimDevice *station, const QString &host, quint16 port);
    ~SimDialLink() override;

    // Nothing goes out while the station is still dialling, so nothing
    // reported then can be waiting for an answer.
    bool carriesReports() const override { return socket.state() == QAbstractSocket::ConnectedState; }
    bool reaches(const SimDevice *device) const override { return device == station; }
    void dial();

protected:
    void write(const QByteArray &bytes) override;

private:
    void stateChanged(QAbstractSocket::SocketState state);

    SimDevice *station;
    QString host;
    quint16 port;
    QTcpSocket socket;
    QTimer redial;
    bool connectedOnce = false;   // in the current attempt
    QString lastFailure;          // why the last attempts failed, already logged
};

#endif // PARKLINK_SIM_SIMTCPLINKS_H
