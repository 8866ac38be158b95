#ifndef PARKLINK_GATEWAY_FRAMETOPICS_H
#define PARKLINK_GATEWAY_FRAMETOPICS_H

#include <QString>

#include "framereader.h"

class Outbox;

// The raw frames topics: every frame a station connection carried, either
// way, with the node frames inside it, as the library reads them.
class FrameTopics
{
public:
    FrameTopics(FrameReader *reader, Outbox *outbox);

    // A frame (and the frames it carries) on the connection `key`.
    void publish(const ReadFrame &read, const QList<ReadFrame> &carried, const QString &key);

private:
    void publishOne(const ReadFrame &read, const QString &key);

    FrameReader *reader;
    Outbox *outbox;
};

#endif // PARKLINK_GATEWAY_FRAMETOPICS_H
