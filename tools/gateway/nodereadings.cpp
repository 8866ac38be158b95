#include "nodereadings.h"

#include "core/common/helper.h"
#include "core/common/options.h"

namespace {

enum : unsigned char {
    CODE_STATION_REGISTRATION = 0x10,
    CODE_STATION_HEARTBEAT = 0x12,
    CODE_PARKING = 0x81,
    CODE_TRAFFIC = 0x95,
    CODE_TRAFFIC_WITH_DELAY = 0x96,
    CODE_NODE_HEARTBEAT = 0xA2
};

int byteAt(const QByteArray &data, int index)
{
    return index < data.size() ? static_cast<unsigned char>(data.at(index)) : 0;
}

int wordAt(const QByteArray &data, int index)
{
    return byteAt(data, index) << 8 | byteAt(data, index + 1);
}

qint16 signedWordAt(const QByteArray &data, int index)
{
    return static_cast<qint16>(wordAt(data, index));
}

QJsonObject spaceState(const char *state, bool occupied, const QString &text)
{
    return {{QStringLiteral("state"), QLatin1String(state)},
            {QStringLiteral("occupied"), occupied},
            {QStringLiteral("text"), text}};
}

QJsonObject carPresence(bool present)
{
    return present ? spaceState("occupied", true, QStringLiteral("有车"))
                   : spaceState("free", false, QStringLiteral("无车"));
}

// Occupancy and head-to-tail gap, in 10 ms steps.
QJsonObject traffic(const QByteArray &data)
{
    const int occupancyMs = wordAt(data, 3) * 10;
    const int gapMs = wordAt(data, 5) * 10;
    QJsonObject state;
    if (occupancyMs == 0 && gapMs == 0)
        state = spaceState("free", false, QStringLiteral("无车"));
    else if (gapMs == 0)
        state = spaceState("staying", true, QStringLiteral("有车停留"));
    else
        state = spaceState("passing", false, QStringLiteral("过车"));
    state.insert(QStringLiteral("occupancyMs"), occupancyMs);
    state.insert(QStringLiteral("gapMs"), gapMs);
    state.insert(QStringLiteral("channel"), byteAt(data, 2) + 1);
    return state;
}

bool isNodeHeartbeat(const FrameStruct &frame)
{
    return frame.code == CODE_NODE_HEARTBEAT && frame.data.size() >= 11 && frame.data.size() <= 19;
}

} // namespace

QJsonObject NodeReadings::forwardingPath(const FrameStruct &stationFrame)
{
    const int sourceByte = byteAt(stationFrame.data, 1);
    const int signal = sourceByte >> 3;
    return {{QStringLiteral("source"), Helper::getItem(INTERFACE_NAMES, sourceByte & 0x07)},
            {QStringLiteral("signal"), stationFrame.data.size() > 1 && signal != 0 ? QJsonValue(signal) : QJsonValue()}};
}

QJsonObject NodeReadings::parking(const FrameStruct &nodeFrame)
{
    const QByteArray &data = nodeFrame.data;
    switch (nodeFrame.code) {
    case CODE_PARKING:
        if (data.size() > 8) {
            QJsonObject state = carPresence(byteAt(data, 5) & 0x01);
            state.insert(QStringLiteral("position"), byteAt(data, 8) + 1);
            return state;
        }
        break;
    case CODE_TRAFFIC_WITH_DELAY: {
        // The resend delay sits in front of what a 0x95 frame carries.
        QByteArray shifted = data;
        shifted.remove(1, 1);
        if (shifted.size() > 6)
            return traffic(shifted);
        break;
    }
    case CODE_TRAFFIC:
        if (data.size() > 6)
            return traffic(data);
        break;
    case CODE_NODE_HEARTBEAT:
        // Only the NB-IoT heartbeat says whether a car is there.
        if (data.size() > 16)
            return carPresence(byteAt(data, 14) & 0x01);
        break;
    default:
        break;
    }
    return {};
}

QJsonObject NodeReadings::heartbeat(const FrameStruct &nodeFrame)
{
    if (!isNodeHeartbeat(nodeFrame))
        return {};
    const QByteArray &data = nodeFrame.data;
    return {{QStringLiteral("voltage"), byteAt(data, 1) / 10.0},
            {QStringLiteral("position"), byteAt(data, 3) + 1},
            {QStringLiteral("x"), signedWordAt(data, 5)},
            {QStringLiteral("y"), signedWordAt(data, 7)},
            {QStringLiteral("z"), signedWordAt(data, 9)}};
}

QJsonObject NodeReadings::stationRegistration(const FrameStruct &stationFrame)
{
    if (stationFrame.code != CODE_STATION_REGISTRATION || stationFrame.data.size() < 9)
        return {};
    return {{QStringLiteral("type"), Helper::getItem(STATION_WORK_MODES, byteAt(stationFrame.data, 1) & 0x0F)},
            {QStringLiteral("appVersion"), Helper::byteArray2String(stationFrame.data.mid(6, 3))}};
}

QJsonObject NodeReadings::stationHeartbeat(const FrameStruct &stationFrame)
{
    const QByteArray &data = stationFrame.data;
    if (stationFrame.code != CODE_STATION_HEARTBEAT || data.size() < 10)
        return {};
    const int t = data.size() - 6;
    const QString clock = QStringLiteral("20%1/%2/%3 %4:%5:%6")
                              .arg(byteAt(data, t)).arg(byteAt(data, t + 1)).arg(byteAt(data, t + 2))
                              .arg(byteAt(data, t + 3)).arg(byteAt(data, t + 4)).arg(byteAt(data, t + 5));
    return {{QStringLiteral("voltage"), byteAt(data, 1) / 10.0},
            {QStringLiteral("temperature"), byteAt(data, 2)},
            {QStringLiteral("humidity"), byteAt(data, 3)},
            {QStringLiteral("stationTime"), clock}};
}
