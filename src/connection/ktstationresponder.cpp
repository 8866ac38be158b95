#include "connection/ktstationresponder.h"

#include <QDateTime>

namespace {
const unsigned char CODE_REGISTRATION = 0x10;
const unsigned char CODE_TIME_REQUEST = 0x11;
const unsigned char CODE_HEARTBEAT = 0x12;
const unsigned char CODE_REPORT_13 = 0x13;
const unsigned char CODE_REPORT_14 = 0x14;
const unsigned char CODE_FORWARDED = 0x60;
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
    case CODE_REGISTRATION:
    case CODE_HEARTBEAT:
    case CODE_REPORT_13:
    case CODE_REPORT_14:
    case CODE_FORWARDED:
        frame.data = frame.data.left(1);
        return ProtocolParser::buildFrame(frame);
    case CODE_TIME_REQUEST: {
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
