#ifndef PARKLINK_HOST_BLOCKVALUES_H
#define PARKLINK_HOST_BLOCKVALUES_H

#include <QJsonObject>

class BaseTask;
class Dtu;
class Node;
class Station;

// The typed values of the blocks a task read or wrote, taken from the
// members the library decoded them into: numbers in their units, IP
// addresses and versions as text, flags as booleans, options as code and
// text. The APN password is never among them.
class BlockValues
{
public:
    // The values of a task that ended done; empty for tasks without a block
    // of values, and for tasks that did not end done.
    static QJsonObject of(BaseTask *task);

    static QJsonObject stationParameters(const Station &station);
    static QJsonObject nodeParameters(const Node &node);
    static QJsonObject dtuParameters(const Dtu &dtu);
    static QJsonObject apn(const Station &station);
};

#endif // PARKLINK_HOST_BLOCKVALUES_H
