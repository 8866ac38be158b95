#ifndef PARKLINK_HOST_BLOCKVALUES_H
#define PARKLINK_HOST_BLOCKVALUES_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include "core/protocol/protocolparser.h"

class BaseTask;
class Dtu;
class Node;
class Station;

// The typed values of the blocks a task read or wrote: numbers in their
// units, IP addresses and versions as text, flags as booleans, options as
// code and text, tables as arrays of objects. Parameter and APN blocks come
// from the members the library decoded them into; blocks the library only
// turns into text (running state, node list, register pages, network
// sleep, scan answers) from the task's replies. The APN password is never
// among them, nor its length.
class BlockValues
{
public:
    // The values of a task that ended done, given the frames received while
    // it ran; empty for tasks without values and for tasks not done.
    static QJsonObject of(BaseTask *task, const QList<FrameStruct> &received);
    // The writable fields of a parameter read or write that ended done, each
    // as the text FIELD=VALUE takes ("heartbeat": "300"), for a form that
    // edits them; empty for any other task.
    static QJsonObject fieldTexts(BaseTask *task);

    static QJsonObject stationParameters(const Station &station);
    static QJsonObject nodeParameters(const Node &node);
    static QJsonObject dtuParameters(const Dtu &dtu);
    static QJsonObject apn(const Station &station);

    // Blocks as a register read returns them (from the start register on).
    static QJsonObject stationStatus(const QByteArray &block);
    static QJsonObject nodeStatus(const QByteArray &block);
    // The four interface bytes of a DTU's state answer.
    static QJsonObject dtuStatus(const QByteArray &status);
    // 20-byte records of a station's node list.
    static QJsonObject nodeList(const QList<QByteArray> &records);
    // A register that may tell a station's APN password has the value null
    // (RegisterDump::isSecret).
    static QJsonObject registerPage(DeviceType kind, int start, const QByteArray &bytes);
};

#endif // PARKLINK_HOST_BLOCKVALUES_H
