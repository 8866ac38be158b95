/*
 * Publishes a frame and each node frame carried inside it as separate, non-retained QoS 0 messages
 * on parklink/frames/<node or station>/<id>, using the reader's JSON for the connection key; any
 * frame that is not of node type goes under "station".
 */
#include "frametopics.h"

#include "outbox.h"

namespace {
const char TOPIC_FRAMES[] = "parklink/frames/%1/%2";
} // namespace

FrameTopics::FrameTopics(FrameReader *reader, Outbox *outbox)
    : reader(reader), outbox(outbox)
{
}

void FrameTopics::publish(const ReadFrame &read, const QList<ReadFrame> &carried, const QString &key)
{
    publishOne(read, key);
    for (const ReadFrame &nodeFrame : carried)
        publishOne(nodeFrame, key);
}

void FrameTopics::publishOne(const ReadFrame &read, const QString &key)
{
    FramePassage passage;
    passage.connection = CONNECTION_TCP_SERVER;
    passage.key = key;
    QJsonObject object = reader->toJson(read, passage);
    // Carried frames are left out, since each is published as a message of its own.
    object.remove(QStringLiteral("carries"));
    const QString kind = read.frame.type == DEVICE_NODE ? QStringLiteral("node") : QStringLiteral("station");
    outbox->postJson(QString::fromLatin1(TOPIC_FRAMES).arg(kind, read.frame.id), object, Publication::Frame, 0, false);
}
