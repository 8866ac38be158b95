#ifndef PARKLINK_CLI_ACTIVITY_H
#define PARKLINK_CLI_ACTIVITY_H

#include <QObject>
#include <QString>

// What parklink does once its connection is up: run tasks, watch the
// traffic, or walk through the demo. It ends with finished(exit status).
class Activity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    // Ctrl-C.
    virtual void interrupt() = 0;
    // The peer went away: nothing more can arrive.
    virtual void connectionLost(const QString &reason) = 0;
    // Every station that dialled in to a listening link has gone; only an
    // activity that waits for a station's answer ends on it.
    virtual void stationsGone(const QString &reason) { Q_UNUSED(reason) }

signals:
    void finished(int exitCode);
};

#endif // PARKLINK_CLI_ACTIVITY_H
