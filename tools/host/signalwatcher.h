#ifndef PARKLINK_HOST_SIGNALWATCHER_H
#define PARKLINK_HOST_SIGNALWATCHER_H

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal in the event loop. The handler
// only writes a byte into a pipe; everything else happens in the loop, where
// it is safe to talk to the task service or the broker.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void interrupted();

private:
    void drain();

    QSocketNotifier *notifier = nullptr;
};

#endif // PARKLINK_HOST_SIGNALWATCHER_H
