#ifndef PARKLINK_HOST_FRAMEVALUES_H
#define PARKLINK_HOST_FRAMEVALUES_H

#include <QJsonObject>

#include "core/protocol/protocolparser.h"

// The typed values of a report a device sends on its own, for the frames
// the library decodes into text (node heartbeats, parking and traffic
// reports, self-reports; station registrations, heartbeats and forwarded
// data): the same fields, as numbers in their units, booleans, options as
// code and text. Empty for any other frame, and for frames too short for
// their code, as the library's text then has no lines for them either.
class FrameValues
{
public:
    static QJsonObject of(const FrameStruct &frame);
};

#endif // PARKLINK_HOST_FRAMEVALUES_H
