#ifndef PARKLINK_TESTS_SIMTHREAD_H
#define PARKLINK_TESTS_SIMTHREAD_H

#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>

#include "simulator.h"

// A simulator in a thread of its own, as a separate device would be: it
// keeps its time while the host's thread is held up.
class SimThread
{
public:
    explicit SimThread(const SimConfig &config)
    {
        thread.start();
        call([this, config]() {
            sim = new Simulator(config);
            started = sim->start();
        });
    }
    ~SimThread()
    {
        call([this]() { delete sim; });
        thread.quit();
        thread.wait();
    }
    SimThread(const SimThread &) = delete;
    SimThread &operator=(const SimThread &) = delete;

    bool isStarted() const { return started; }
    // What the simulated devices found wrong: answers late, missing or bad.
    QStringList problems()
    {
        QStringList found;
        call([this, &found]() { found = sim->problems(); });
        return found;
    }

private:
    // Runs `work` in the simulator's thread and waits for it.
    void call(const std::function<void()> &work)
    {
        QObject anchor;
        anchor.moveToThread(&thread);
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &anchor,
            [&]() {
                work();
                anchor.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
    }

    QThread thread;
    Simulator *sim = nullptr;
    bool started = false;
};

#endif // PARKLINK_TESTS_SIMTHREAD_H
