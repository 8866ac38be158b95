#ifndef PARKLINK_HOST_SIGNALWATCHER_H
#define PARKLINK_HOST_SIGNALWATCHER_H

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM (and SIGHUP where the host asks for it) into a
// Qt signal in the event loop. The handler only writes a byte into a pipe;
// everything else happens in the loop, where it is safe to talk to the
// task service or the broker.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    // `hangUp`: a closed terminal or a dropped ssh session interrupts too,
    // instead of killing the process mid-way.
    explicit SignalWatcher(bool hangUp = false, QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void interrupted();

private:
    void drain();

    QSocketNotifier *notifier = nullptr;
    QList<int> watched;
};

#endif // PARKLINK_HOST_SIGNALWATCHER_H
