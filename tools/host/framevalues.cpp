/*
 * Builds the typed "values" object of a frame. FrameValues::of() picks by device type,
 * nodeValues() or stationValues() then switches on the function code, and each case checks the
 * data is long enough before calling a decoder. Every decoder reads fixed offsets through
 * JsonValue. Frames of any other type, short-format station frames, unknown codes and too-short
 * data all give an empty object.
 */
#include "framevalues.h"

#include <QDateTime>
#include <QJsonArray>

#include "framereader.h"
#include "jsonvalue.h"
#include "core/common/helper.h"
#include "core/common/options.h"
#include "core/device/node.h"
#include "core/protocol/functioncode.h"

namespace {

using J = JsonValue;

// Where a node frame names a parking space or channel: the byte holds it
// counted from 0.
int positionAt(const QByteArray &data, int at)
{
    // For example, a byte of 0 gives position 1.
    return J::byteAt(data, at) + 1;
}

QJsonObject nodeParking(const QByteArray &data)
{
    // The delay is 3 bytes at offset 2, in tenths; only bit 0 of byte 5 marks the space occupied.
    return {{QStringLiteral("delay"), J::tenths(J::unsignedAt(data, 2, 3))},
            {QStringLiteral("occupied"), (J::byteAt(data, 5) & 0x01) != 0},
            {QStringLiteral("position"), positionAt(data, 8)}};
}

QJsonObject nodeTrafficCount(const QByteArray &data)
{
    // The mean occupancy is in hundredths: a raw value of 2550 gives 25.5.
    return {{QStringLiteral("delay"), J::tenths(J::unsignedAt(data, 1, 4))},
            {QStringLiteral("position"), positionAt(data, 6)},
            {QStringLiteral("sendPeriod"), int(J::unsignedAt(data, 7, 2))},
            {QStringLiteral("vehicleCount"), int(J::unsignedAt(data, 9, 2))},
            {QStringLiteral("meanOccupancy"), J::unsignedAt(data, 11, 2) / 100.0}};
}

// A passing or staying car: no car when both times are 0, a car that stays
// when only the gap is 0.
QJsonObject nodeTraffic(const QByteArray &data)
{
    // Both in units of 10 ms.
    const quint32 occupancy = J::unsignedAt(data, 3, 2);
    const quint32 gap = J::unsignedAt(data, 5, 2);
    // For example, an occupancy of 150 with a gap of 0 gives "staying".
    const QString vehicle = occupancy == 0 && gap == 0 ? QStringLiteral("none")
                            : gap == 0                 ? QStringLiteral("staying")
                                                       : QStringLiteral("passing");
    // Both times are converted to seconds: a raw value of 150 gives 1.5.
    return {{QStringLiteral("channel"), positionAt(data, 2)},
            {QStringLiteral("occupancy"), occupancy / 100.0},
            {QStringLiteral("gap"), gap / 100.0},
            {QStringLiteral("vehicle"), vehicle}};
}

QJsonObject nodeHeartbeat(const QByteArray &data)
{
    QJsonObject values{{QStringLiteral("voltage"), J::tenths(J::byteAt(data, 1))},
                       {QStringLiteral("position"), positionAt(data, 3)},
                       {QStringLiteral("magnetic"), J::xyz(data, 5)}};
    // Heartbeats of up to 16 bytes carry only voltage, position and magnetic axes. Longer ones, at
    // most 19 bytes as the caller allows, add the NB-IoT fields read below.
    if (data.size() <= 16)
        return values;
    // NB-IoT heartbeat.
    const int flags = J::byteAt(data, 11);
    QJsonArray faults;
    // Bits 0 to 4 of the flags each name an entry of NODE_FAULTS; bits 5 to 7 are read separately
    // below.
    for (int bit = 0; bit < 5; ++bit) {
        if (flags & (1 << bit))
            faults.append(J::option(bit, NODE_FAULTS));
    }
    values.insert(QStringLiteral("pci"), J::byteAt(data, 4));
    values.insert(QStringLiteral("faults"), faults);
    values.insert(QStringLiteral("shakeHeartbeat"), (flags & 0x80) != 0);
    values.insert(QStringLiteral("toBackupServer0"), (flags & 0x20) != 0);
    values.insert(QStringLiteral("toBackupServer1"), (flags & 0x40) != 0);
    values.insert(QStringLiteral("signalStrength"), J::byteAt(data, 12));
    values.insert(QStringLiteral("batteryPercent"), J::byteAt(data, 13));
    values.insert(QStringLiteral("occupied"), (J::byteAt(data, 14) & 0x01) != 0);
    // These two bytes are signed: 0xF6 gives -10.
    values.insert(QStringLiteral("snr"), int(qint8(J::byteAt(data, 15))));
    values.insert(QStringLiteral("rsrq"), int(qint8(J::byteAt(data, 16))));
    return values;
}

QJsonObject nodeSelfReport(const QByteArray &data)
{
    QJsonObject values{
        {QStringLiteral("workType"), J::option(J::byteAt(data, 1) & 0x0F, NODE_WORK_TYPES)},
        {QStringLiteral("stationId"), J::hexAt(data, 2, 2)},
        {QStringLiteral("frequency"), int(J::unsignedAt(data, 4, 3))},
        {QStringLiteral("airRate"), J::option(J::byteAt(data, 7), AIR_RATES)},
        {QStringLiteral("position"), positionAt(data, 9)},
        {QStringLiteral("appVersion"), J::hexAt(data, 11, 3)},
        {QStringLiteral("hardware"), J::option(J::byteAt(data, 13), Node::parseHardware(J::byteAt(data, 13)))},
    };
    // At least 30 bytes are needed so that the 4-byte time at offsets 26 to 29 is present.
    if (data.size() > 29) {
        values.insert(QStringLiteral("bootVersion"), J::hexAt(data, 15, 3));
        values.insert(QStringLiteral("serverIp"), Helper::byteArray2Ip(data.mid(20, 4)));
        values.insert(QStringLiteral("serverPort"), int(J::unsignedAt(data, 18, 2)));
        values.insert(QStringLiteral("signalStrength"), J::byteAt(data, 24));
        values.insert(QStringLiteral("time"),
                      FrameReader::timeText(QDateTime::fromSecsSinceEpoch(J::unsignedAt(data, 26, 4), Qt::UTC)));
    }
    return values;
}

QJsonObject nodeValues(const QByteArray &data, int code)
{
    switch (code) {
    case FunctionCode::NODE_STATIC_PARKING:
        return data.size() > 8 ? nodeParking(data) : QJsonObject();
    case FunctionCode::NODE_PERIODIC_COUNT:
        return data.size() > 12 ? nodeTrafficCount(data) : QJsonObject();
    case FunctionCode::NODE_PASSING_DETAILS_DELAYED: {
        // The delayed form has one extra byte at offset 1. Removing it from a copy gives the plain
        // layout, and the length check then applies to the shortened data.
        QJsonObject values = nodeValues(QByteArray(data).remove(1, 1), FunctionCode::NODE_PASSING_DETAILS);
        // The resend delay is in units of 50 ms and is given in seconds: a byte of 4 gives 0.2.
        values.insert(QStringLiteral("resendDelay"), J::byteAt(data, 1) * 50 / 1000.0);
        return values;
    }
    case FunctionCode::NODE_PASSING_DETAILS:
        return data.size() > 6 ? nodeTraffic(data) : QJsonObject();
    case FunctionCode::NODE_TIME:
        return data.size() > 2 ? QJsonObject{{QStringLiteral("position"), positionAt(data, 2)}} : QJsonObject();
    case FunctionCode::NODE_HEARTBEAT:
        // Only 11 to 19 bytes are decoded; the NB-IoT fields need at least 17.
        return data.size() >= 11 && data.size() <= 19 ? nodeHeartbeat(data) : QJsonObject();
    case FunctionCode::NODE_DATA:
        return data.size() > 9 ? QJsonObject{{QStringLiteral("sendDelay"), J::tenths(J::unsignedAt(data, 1, 4))}}
                               : QJsonObject();
    case FunctionCode::NODE_LOGIN:
        return data.size() > 13 ? nodeSelfReport(data) : QJsonObject();
    default:
        return {};
    }
}

// The station's clock: hosts set it to their local time when it asks (the
// time request's answer), so it is read in the local time zone and given in
// UTC like every other time. Null when the bytes are no date.
QJsonValue stationTime(const QByteArray &data)
{
    // The clock is the last six bytes: years since 2000, month, day, hour, minute and second. For
    // example, 24, 5, 31, 12, 0, 0 reads as 2024-05-31 12:00:00 local time.
    const int at = data.size() - 6;
    const QDate date(2000 + J::byteAt(data, at), J::byteAt(data, at + 1), J::byteAt(data, at + 2));
    const QTime time(J::byteAt(data, at + 3), J::byteAt(data, at + 4), J::byteAt(data, at + 5));
    const QDateTime clock(date, time, Qt::LocalTime);
    // Impossible values, such as a month of 0, make an invalid date and give null.
    return clock.isValid() ? QJsonValue(FrameReader::timeText(clock)) : QJsonValue();
}

QJsonObject stationValues(const QByteArray &data, int code)
{
    switch (code) {
    case FunctionCode::STATION_HEARTBEAT:
        if (data.size() < 10)
            return {};
        return {{QStringLiteral("time"), stationTime(data)},
                {QStringLiteral("voltage"), J::tenths(J::byteAt(data, 1))},
                {QStringLiteral("temperature"), J::byteAt(data, 2)},
                {QStringLiteral("humidity"), J::byteAt(data, 3)}};
    case FunctionCode::STATION_FORWARD: {
        // A signal strength of 0 means the station did not measure it.
        const int signal = J::byteAt(data, 1) >> 3;
        return {{QStringLiteral("source"), J::option(J::byteAt(data, 1) & 0x07, INTERFACE_NAMES)},
                {QStringLiteral("signalStrength"), signal == 0 ? QJsonValue() : QJsonValue(signal)},
                {QStringLiteral("delay"), J::tenths(J::unsignedAt(data, 2, 3))}};
    }
    case FunctionCode::STATION_REGISTRATION:
        if (data.size() < 9)
            return {};
        // The work mode is the low nibble of byte 1, and the application version is 3 bytes at
        // offset 6.
        return {{QStringLiteral("workMode"), J::option(J::byteAt(data, 1) & 0x0F, STATION_WORK_MODES)},
                {QStringLiteral("appVersion"), J::hexAt(data, 6, 3)}};
    default:
        return {};
    }
}

} // namespace

QJsonObject FrameValues::of(const FrameStruct &frame)
{
    if (frame.type == DEVICE_NODE)
        return nodeValues(frame.data, frame.code);
    if (frame.type == DEVICE_STATION && frame.longFormat)
        return stationValues(frame.data, frame.code);
    return {};
}
