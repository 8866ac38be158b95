#ifndef PARKLINK_SIM_SIMPARKING_H
#define PARKLINK_SIM_SIMPARKING_H

#include <QByteArray>
#include <QList>
#include <QString>

// What a node's space does at a moment of a scripted run: a car arrives
// (occupied) or leaves (free), stays, or drives past.
struct SimParkingStep {
    enum State { Free, Occupied, Staying, Passing };
    int atMs;      // after the simulator starts
    State state;

    // "occupied@2000,free@5000,passing@6000": the node reports each state at
    // the given time. False with a message for anything else.
    static bool parseScript(const QString &text, QList<SimParkingStep> *steps, QString *error);
    // The code and data of the node's report: a space-state frame (0x81)
    // for free and occupied, a traffic frame (0x95) for staying and passing.
    unsigned char code() const;
    QByteArray data(unsigned char seq, unsigned char position) const;
};

#endif // PARKLINK_SIM_SIMPARKING_H
