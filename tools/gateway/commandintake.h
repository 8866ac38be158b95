#ifndef PARKLINK_GATEWAY_COMMANDINTAKE_H
#define PARKLINK_GATEWAY_COMMANDINTAKE_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "stationqueue.h"

// Turns a back-end's request, published on parklink/station/<ID>/cmd, into
// a job for that station's queue, checking everything on the way:
//   {"request": "r1", "command": "read", "kind": "station", "id": "1234"}
// "kind" and "id" name the station of the topic or a node behind it (the
// default is the station itself); "args" lists the command's further words
// as the command line takes them ("serverPort=18000", a register range, a
// firmware file name); "options" the command's options by name
// ({"boot": true, "version": "010203"}); "timeout" the seconds the whole
// command may take. A key of another name, or of another type, refuses the
// request. {"request": "c1", "command": "cancel", "args": ["r1"]} ends
// request r1 of that station. Only commands that make sense from afar are
// taken, and firmware only by a plain name inside the firmware directory.
class CommandIntake
{
public:
    explicit CommandIntake(const QString &firmwareDir);

    struct Outcome {
        QString request;     // empty when the request has no usable ID
        QString stationId;
        StationQueue::Job job;
        QString error;       // empty: `job` is ready to run
    };

    // The station ID a command topic names, or an empty text.
    static QString stationOfTopic(const QString &topic);
    // A request ID becomes one level of its result topic.
    static bool validRequestId(const QString &request);
    // The request's ID if it has a valid one, else an empty text.
    static QString requestOf(const QByteArray &payload);

    Outcome take(const QString &topic, const QByteArray &payload) const;
    // The full path of a firmware file named by a request: a plain name of
    // a file inside the firmware directory; empty with `error` set else.
    QString firmwarePath(const QString &name, QString *error) const;

private:
    static QString takeTimeLimit(const QJsonObject &request, StationQueue::Job *job);
    static Outcome takeCancel(const QJsonObject &request, const QStringList &words, Outcome outcome);

    QString firmwareDir;
};

#endif // PARKLINK_GATEWAY_COMMANDINTAKE_H
