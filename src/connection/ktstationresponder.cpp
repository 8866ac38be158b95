#include "connection/ktstationresponder.h"

#include <QDateTime>

#include "core/protocol/functioncode.h"

namespace {
// Two more station reports, without a name in the catalogue.
const unsigned char CODE_STATION_REPORT_13 = 0x13;
const unsigned char CODE_STATION_REPORT_14 = 0x14;
} // namespace

QByteArray KTStationResponder::operator()(const FrameStruct &frame) const
{
    // A node frame a station passes on is short, and its node's to answer.
    if (frame.type != DEVICE_STATION || !frame.longFormat)
        return QByteArray();
    return answerFor(frame);
}

QByteArray KTStationResponder::answerFor(FrameStruct frame)
{
    // Every report but the time request only wants its sequence byte back.
    switch (frame.code) {
    case FunctionCode::STATION_REGISTRATION:
    case FunctionCode::STATION_HEARTBEAT:
    case CODE_STATION_REPORT_13:
    case CODE_STATION_REPORT_14:
    case FunctionCode::STATION_FORWARD:
        frame.data = frame.data.left(1);
        return ProtocolParser::buildFrame(frame);
    case FunctionCode::STATION_TIME: {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate date = now.date();
        const QTime time = now.time();
        frame.data = frame.data.left(1);
        for (int field : {date.year() - 2000, date.month(), date.day(), time.hour(), time.minute(),
                          time.second(), time.msec() / 10})
            frame.data.append(char(field & 0xFF));
        return ProtocolParser::buildFrame(frame);
    }
    default:
        return QByteArray();
    }
}
