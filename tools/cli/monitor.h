#ifndef PARKLINK_CLI_MONITOR_H
#define PARKLINK_CLI_MONITOR_H

#include <QElapsedTimer>
#include <QTimer>

#include "activity.h"
#include "framereader.h"

class Output;

// Prints every frame that passes the connection, received or sent, until
// Ctrl-C or the limits given. The monitor itself sends nothing; station
// reports are answered where the transport does it (a wired serial port,
// the TCP server).
class Monitor : public Activity
{
    Q_OBJECT
public:
    // 0: no limit.
    Monitor(Output *out, int maxFrames, int maxSeconds, QObject *parent = nullptr);

    // The time of a frame as its line shows it: "14:03:07.125", local.
    static QString timeOfDay(const QDateTime &time);

    void start() override;
    void interrupt() override;
    void connectionLost(const QString &reason) override;

private:
    void show(const ReadFrame &read, ConnectionType type, const QString &key);
    void end(int exitCode);

    Output *out;
    int maxFrames;
    int maxSeconds;
    int shown = 0;
    bool ended = false;
    FrameReader reader;
    QTimer deadline;
    QElapsedTimer clock;
};

#endif // PARKLINK_CLI_MONITOR_H
