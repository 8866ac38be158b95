#ifndef PARKLINK_SIM_SIMLINK_H
#define PARKLINK_SIM_SIMLINK_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "simframe.h"

class SimDevice;
class SimEngine;

// One line to a host: a TCP connection, a UDP peer, a pseudo-terminal. It
// cuts what the host sends into frames for the engine, and sends device
// frames with the configured faults (drop, corrupt, delay, split).
class SimLink : public QObject
{
    Q_OBJECT
public:
    SimLink(SimEngine *engine, const QString &name);

    QString name() const { return linkName; }
    // The host on the other end answers station reports by itself, so
    // stations report here and check the answers.
    virtual bool carriesReports() const { return false; }
    // Whether frames of this device travel on this link, both ways.
    virtual bool reaches(const SimDevice *device) const;
    // A server-mode host named the station it talks to.
    virtual void subscribe(const QString &stationId);

    void send(const QByteArray &frame);

protected:
    void received(const QByteArray &bytes);
    virtual void write(const QByteArray &bytes) = 0;

    SimEngine *engine;
    QString linkName;

private:
    struct Pending {
        qint64 due;
        QByteArray bytes;
    };
    void schedule(const QByteArray &bytes);
    void flush();

    HostFrameReader reader;
    QList<Pending> queue;
    QTimer queueTimer;
    QElapsedTimer clock;
};

#endif // PARKLINK_SIM_SIMLINK_H
