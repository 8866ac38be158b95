#ifndef PARKLINK_SIM_SIMPTYLINK_H
#define PARKLINK_SIM_SIMPTYLINK_H

#include <QByteArray>
#include <QSocketNotifier>

#include "simlink.h"

// A pseudo-terminal pair; the host opens the other end as its serial port.
// The simulator holds that end open too, so the line survives the host
// closing and reopening it.
class SimPtyLink : public SimLink
{
    Q_OBJECT
public:
    SimPtyLink(SimEngine *engine, bool wired);
    ~SimPtyLink() override;

    bool open(QString *error);
    QString path() const { return slavePath; }
    bool carriesReports() const override { return wired; }

protected:
    void write(const QByteArray &bytes) override;

private:
    void readAvailable();
    void drain();

    bool wired;
    int master = -1;
    int slave = -1;
    QString slavePath;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QByteArray unwritten;
};

#endif // PARKLINK_SIM_SIMPTYLINK_H
