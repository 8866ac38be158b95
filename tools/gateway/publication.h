#ifndef PARKLINK_GATEWAY_PUBLICATION_H
#define PARKLINK_GATEWAY_PUBLICATION_H

#include <QByteArray>
#include <QString>

// One message for the broker, with what kind of news it is: the kind
// decides what goes first when the broker link cannot keep up, and what
// may be shed.
struct Publication {
    enum Kind {
        State,   // a retained station or node state
        Message, // an event, a result, an error or the statistics
        Frame,   // a raw frame as it passed
    };

    QString topic;
    QByteArray payload;
    int qos = 1;
    bool retain = false;
    Kind kind = Message;
    // Kept on disk until the broker has it: a change the back-end must not
    // miss, even across a restart of the gateway.
    bool durable = false;
};

#endif // PARKLINK_GATEWAY_PUBLICATION_H
