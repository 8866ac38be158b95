#include "blockvalues.h"

#include <QJsonArray>

#include "jsonvalue.h"
#include "core/common/options.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/basetask.h"
#include "core/task/readtask.h"
#include "core/task/station/readapntask.h"
#include "core/task/station/writeapntask.h"
#include "core/task/writetask.h"

namespace {

using J = JsonValue;

// One boolean per bit of a flags byte.
QJsonObject bits(int byte, std::initializer_list<std::pair<const char *, int>> names)
{
    QJsonObject flags;
    for (const auto &name : names)
        flags.insert(QLatin1String(name.first), (byte & (1 << name.second)) != 0);
    return flags;
}

QJsonObject deviceIdentity(const Device &device)
{
    return {{QStringLiteral("id"), device.id},
            {QStringLiteral("serialNumber"), device.serialNumber},
            {QStringLiteral("appVersion"), device.appVersion},
            {QStringLiteral("bootVersion"), device.bootVersion}};
}

QJsonObject merged(QJsonObject base, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

QJsonObject dtuFields(const DtuFieldByte &fields)
{
    return {{QStringLiteral("bits0to3"), fields.bits0to3},
            {QStringLiteral("bits4to5"), fields.bits4to5},
            {QStringLiteral("bit6"), fields.bit6}};
}

QJsonObject parameters(Device *device)
{
    switch (device->getType()) {
    case DEVICE_STATION:
        return BlockValues::stationParameters(*static_cast<Station *>(device));
    case DEVICE_NODE:
        return BlockValues::nodeParameters(*static_cast<Node *>(device));
    case DEVICE_DTU:
        return BlockValues::dtuParameters(*static_cast<Dtu *>(device));
    }
    return {};
}

// Exactly these classes: the other register tasks derive from them but
// carry no parameter block.
bool isParameterTask(const BaseTask *task)
{
    const QMetaObject *meta = task->metaObject();
    return meta == &ReadTask::staticMetaObject || meta == &WriteTask::staticMetaObject;
}

} // namespace

QJsonObject BlockValues::of(BaseTask *task)
{
    if (task->getState() != STATE_DONE)
        return {};
    if (isParameterTask(task))
        return parameters(task->getDevice());
    if (qobject_cast<ReadApnTask *>(task) || qobject_cast<WriteApnTask *>(task))
        return apn(*static_cast<Station *>(task->getDevice()));
    return {};
}

QJsonObject BlockValues::stationParameters(const Station &station)
{
    const QByteArray &block = station.data;
    return merged(deviceIdentity(station), {
        {QStringLiteral("workMode"), J::option(station.workMode, STATION_WORK_MODES)},
        {QStringLiteral("netMode"), J::option(station.netMode, SERVER_MODES)},
        {QStringLiteral("frequency0"), station.frequency0},
        {QStringLiteral("airRate0"), J::option(station.airRate0, AIR_RATES)},
        {QStringLiteral("frequency1"), station.frequency1},
        {QStringLiteral("airRate1"), J::option(station.airRate1, AIR_RATES)},
        {QStringLiteral("serverIp"), station.serverIp},
        {QStringLiteral("serverPort"), station.serverPort},
        {QStringLiteral("stationIp"), station.stationIp},
        {QStringLiteral("stationPort"), station.stationPort},
        {QStringLiteral("gateway"), station.gateway},
        {QStringLiteral("subnetMask"), station.subnetMask},
        {QStringLiteral("heartbeat"), station.heartbeat},
        {QStringLiteral("nodeLostTime"), station.nodeLostMinutes * 60},
        {QStringLiteral("reportPeriod"), station.reportMinutes * 60},
        {QStringLiteral("maxSleepTime"), station.maxSleepHours * 3600},
        {QStringLiteral("rs485"), QJsonObject{
             {QStringLiteral("baudRate"), J::option(station.baudRate485, BAUD_RATES)},
             {QStringLiteral("stopBits"), J::option(station.stopBits485, STOP_BITS)},
             {QStringLiteral("parity"), J::option(station.parity485, PARITIES)},
             {QStringLiteral("dataBits"), J::option(station.dataBits485, DATA_BITS)},
         }},
        // Shown only, kept in the block as read.
        {QStringLiteral("interfaces"), bits(J::byteAt(block, 64), {{"network4g", 0}, {"rs232", 1}, {"bluetooth", 2},
                                                                  {"rs485", 3}, {"radio0", 4}, {"radio1", 5},
                                                                  {"ethernet", 6}})},
        {QStringLiteral("ethernet"), bits(J::byteAt(block, 54), {{"randomPort", 0}, {"randomMac", 1},
                                                                {"reportSignal", 4}, {"reloginAfterLoss", 5}})},
    });
}

QJsonObject BlockValues::nodeParameters(const Node &node)
{
    const int hardware = J::byteAt(node.config, 3);
    return merged(deviceIdentity(node), {
        {QStringLiteral("stationId"), node.stationId},
        {QStringLiteral("frequency"), node.frequency},
        {QStringLiteral("airRate"), J::option(node.airRate, AIR_RATES)},
        {QStringLiteral("workType"), J::option(node.workType, NODE_WORK_TYPES)},
        {QStringLiteral("heartbeat"), node.heartbeat},
        {QStringLiteral("channel"), node.channel},
        {QStringLiteral("speedCalculation"), (node.optionFlags & 0x80) != 0},
        {QStringLiteral("cameraCapture"), (node.optionFlags & 0x40) != 0},
        {QStringLiteral("captureChannel"), (node.optionFlags & 0x1F) + 1},
        {QStringLiteral("hardware"), J::option(hardware, Node::parseHardware(hardware))},
    });
}

QJsonObject BlockValues::dtuParameters(const Dtu &dtu)
{
    return {
        {QStringLiteral("id"), dtu.id},
        {QStringLiteral("value12"), qint64(dtu.value12)},
        {QStringLiteral("value16"), dtu.value16},
        {QStringLiteral("value18"), dtu.value18},
        {QStringLiteral("fields20"), dtuFields(dtu.fields20)},
        {QStringLiteral("fields21"), dtuFields(dtu.fields21)},
        {QStringLiteral("fields22"), dtuFields(dtu.fields22)},
        {QStringLiteral("bytes24"), J::hexAt(dtu.bytes24, 0, dtu.bytes24.size())},
    };
}

QJsonObject BlockValues::apn(const Station &station)
{
    return {
        {QStringLiteral("enabled"), station.apnEnable},
        {QStringLiteral("name"), station.apnName},
        {QStringLiteral("user"), station.apnUser},
        // Whether there is one, never what it is.
        {QStringLiteral("passwordSet"), !station.apnPassword.isEmpty()},
        {QStringLiteral("subStationIds"), QJsonArray::fromStringList(station.subStationIdList)},
    };
}
