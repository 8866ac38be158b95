#ifndef PARKLINK_ZIVAVOVADA_H
#define PARKLINK_ZIVAVOVADA_H

#include <QAtomicPointer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <parklink/core/protocol/protocolparser.h>

class BaseTask;
class DeviceManager;
class KTConnectionManager;

// The task service: owns the connection manager and the device registry,
// runs one task at a time from a 1 ms poll in the thread that created it,
// feeds it the incoming frames and reports its start, progress and end.
class ZIVAvovada : public QObject
{
    Q_OBJECT
public:
    static ZIVAvovada *getInstance();

    // Makes the task current, replacing (without finishing) any current
    // task. The service takes ownership. Always true.
    virtual bool addTask(BaseTask *t);
    // The current task, if any, ends cancelled at the next poll. Always true.
    virtual bool cancelTask();

    void processMessage();

    BaseTask *getTask() const;
    KTConnectionManager *getConnectionManager() const;
    DeviceManager *getDeviceManager() const;

signals:
    void taskStarted(BaseTask *t);
    void taskFinished(BaseTask *t);
    void sendMessage(BaseTask *t, const QString &message);

public slots:
    void recvFrame(ConnectionType type, const QString &key, const FrameStruct &frame);
    virtual void run();

private:
    ZIVAvovada();

    void finishTask();

    static QAtomicPointer<ZIVAvovada> instance;
    static QMutex mutex;

    int taskCounter = 0;
    BaseTask *task = nullptr;
    QTimer pollTimer;
    QList<FrameStruct> frames;
    KTConnectionManager *connectionManager;
    DeviceManager *deviceManager;
};

#endif // PARKLINK_ZIVAVOVADA_H
