/*
 * Turns a finished task into a JSON object of its values for the host layer to show.
 * BlockValues::of chooses by task class: ReadTask and WriteTask report the fields the device
 * object now holds, the APN tasks report the station's APN fields, and the rest look for their
 * answer frames among those received and decode the register bytes. Answers relayed inside a
 * station's frames count too. Each static decoder reads fixed offsets of one block and turns bits,
 * minutes and hours into named flags and seconds. A task that is not done gives an empty object.
 */
#include "blockvalues.h"

#include <QJsonArray>

#include "fields.h"
#include "framereader.h"
#include "jsonvalue.h"
#include "registerdump.h"
#include "core/common/helper.h"
#include "core/common/options.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/device/nodeinfo.h"
#include "core/task/basetask.h"
#include "core/task/readcachetask.h"
#include "core/task/readstatetask.h"
#include "core/task/readtask.h"
#include "core/task/scanidtask.h"
#include "core/task/station/getnetsleeptask.h"
#include "core/task/station/getnodeinfotask.h"
#include "core/task/station/readapntask.h"
#include "core/task/station/writeapntask.h"
#include "core/task/writetask.h"

namespace {

using J = JsonValue;

// One boolean per bit of a flags byte.
QJsonObject bits(int byte, std::initializer_list<std::pair<const char *, int>> names)
{
    // Each pair names a bit by its index: byte 0x09, with network4g at 0, rs232 at 1 and rs485 at
    // 3, gives true, false and true.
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
    // Keys in more replace the same keys in base.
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
    // The static casts rely on getType naming the object's class; any other type gives an empty
    // object.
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
    // Comparing the meta objects themselves, unlike qobject_cast, turns subclasses away.
    const QMetaObject *meta = task->metaObject();
    return meta == &ReadTask::staticMetaObject || meta == &WriteTask::staticMetaObject;
}

// A register read's answer: sequence byte, start and length (2 bytes each),
// then the registers.
constexpr int REGISTER_PREFIX = 5;
// A DTU's state answer: two bytes, then one per interface.
constexpr int DTU_STATUS_OFFSET = 2;
constexpr int DTU_INTERFACES = 4;
// This is the size in bytes of one node's record in a node-info answer; nodeList reads offsets up
// to 19.
constexpr int NODE_RECORD = 20;

// The task's answers among the frames received: frames of its device with
// its code, also when a station passed them on. A scan takes the answer of
// every device of the kind.
QList<FrameStruct> answers(BaseTask *task, const QList<FrameStruct> &received)
{
    Device *device = task->getDevice();
    // A scan is matched on kind and code only, because the IDs of the devices that answer are not
    // known in advance.
    const bool anyId = qobject_cast<ScanIdTask *>(task) != nullptr;
    FrameReader reader;
    QList<FrameStruct> found;
    for (const FrameStruct &frame : received) {
        // Each received frame is tried together with the frames the reader finds carried inside
        // it, so an answer relayed by a station is found as well as one heard directly.
        QList<FrameStruct> candidates{frame};
        for (const ReadFrame &inner : reader.carried(ReadFrame{frame, false, 0}))
            candidates << inner.frame;
        for (const FrameStruct &candidate : candidates) {
            if (candidate.type == device->getType() && candidate.code == task->getFuncode()
                && (anyId || candidate.id == device->id)) {
                found << candidate;
            }
        }
    }
    return found;
}

QByteArray registers(const FrameStruct &answer)
{
    // An answer whose data holds the 5-byte prefix and then eight register bytes gives those
    // eight, and one shorter than the prefix gives an empty array.
    return answer.data.mid(REGISTER_PREFIX);
}

QJsonObject readState(Device *device, const FrameStruct &answer)
{
    switch (device->getType()) {
    case DEVICE_STATION:
        return BlockValues::stationStatus(registers(answer));
    case DEVICE_NODE:
        return BlockValues::nodeStatus(registers(answer));
    case DEVICE_DTU:
        // A DTU's state is taken from four bytes of the answer's data starting at offset 2, one
        // per interface, not from after the register prefix.
        return BlockValues::dtuStatus(answer.data.mid(DTU_STATUS_OFFSET, DTU_INTERFACES));
    }
    return {};
}

QJsonObject fromAnswers(BaseTask *task, const QList<FrameStruct> &found)
{
    // A scan gives its list even when nothing answered, so an empty ids array means no device was
    // found; a device that answered twice is listed once, in the order first heard.
    if (qobject_cast<ScanIdTask *>(task)) {
        QStringList ids;
        for (const FrameStruct &answer : found) {
            if (!ids.contains(answer.id))
                ids << answer.id;
        }
        return {{QStringLiteral("ids"), QJsonArray::fromStringList(ids)}};
    }
    if (found.isEmpty())
        return {};
    // Every node-info answer counts, and each gives the first 20 bytes of its registers as one
    // record.
    if (qobject_cast<GetNodeInfoTask *>(task)) {
        QList<QByteArray> records;
        for (const FrameStruct &answer : found)
            records << registers(answer).left(NODE_RECORD);
        return BlockValues::nodeList(records);
    }
    // Other tasks use the last matching answer, so a repeated answer replaces the earlier one.
    const FrameStruct &answer = found.last();
    if (qobject_cast<ReadStateTask *>(task))
        return readState(task->getDevice(), answer);
    // The page's start address is read from the answer's bytes after its sequence byte, following
    // the prefix layout described above.
    if (qobject_cast<ReadCacheTask *>(task))
        return BlockValues::registerPage(DeviceType(task->getDevice()->getType()),
                                         int(J::unsignedAt(answer.data, 1, 2)), registers(answer));
    // The first two register bytes are multiplied by 60, so a value of 5 reports 300.
    if (qobject_cast<GetNetSleepTask *>(task))
        return {{QStringLiteral("sleepTimeLeft"), int(J::unsignedAt(registers(answer), 0, 2)) * 60}};
    // Any other task class gives an empty object.
    return {};
}

// Interface status bytes: bit 0 hardware present, bit 1 initialised.
QJsonArray interfaceStates(const QByteArray &bytes, const QStringList &names, int count)
{
    QJsonArray states;
    for (int i = 0; i < count; ++i) {
        // names.value gives an empty name wherever the list is shorter than count.
        const int byte = J::byteAt(bytes, i);
        states.append(QJsonObject{{QStringLiteral("name"), names.value(i)},
                                  {QStringLiteral("present"), (byte & 0x01) != 0},
                                  {QStringLiteral("initialised"), (byte & 0x02) != 0}});
    }
    return states;
}

} // namespace

QJsonObject BlockValues::of(BaseTask *task, const QList<FrameStruct> &received)
{
    // Any state but STATE_DONE gives an empty object.
    if (task->getState() != STATE_DONE)
        return {};
    // Parameter tasks come first, because their values are held in the device object rather than
    // in answer frames.
    if (isParameterTask(task))
        return parameters(task->getDevice());
    // Both APN tasks report the station's APN fields as they stand after the task, whether it read
    // them or wrote them.
    if (qobject_cast<ReadApnTask *>(task) || qobject_cast<WriteApnTask *>(task))
        return apn(*static_cast<Station *>(task->getDevice()));
    return fromAnswers(task, answers(task, received));
}

QJsonObject BlockValues::fieldTexts(BaseTask *task)
{
    if (task->getState() != STATE_DONE || !isParameterTask(task))
        return {};
    QJsonObject texts;
    // There is one text per writable field of the device's kind, taken from the device object, so
    // a write reports the values now held.
    for (const WritableField &field : writableFields(DeviceType(task->getDevice()->getType())))
        texts.insert(field.name, fieldValue(task->getDevice(), field.name));
    return texts;
}

QJsonObject BlockValues::stationParameters(const Station &station)
{
    const QByteArray &block = station.data;
    // Minute and hour counts become seconds: nodeLostMinutes 3 gives 180 and maxSleepHours 2 gives
    // 7200. Bytes 64 and 54 are read from the raw block, not from parsed fields.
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
    // Byte 3 of the node's config holds its hardware code.
    const int hardware = J::byteAt(node.config, 3);
    // optionFlags packs two switches into its top bits and a channel into its low five: 0x80 is
    // speed calculation and 0x40 camera capture, and the channel adds one, so 0x1F gives 32 and 0
    // gives 1.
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
    // Of the identity, only the ID is given here, followed by the DTU's raw values.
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

QJsonObject BlockValues::stationStatus(const QByteArray &block)
{
    QJsonArray occupied;
    // The occupied list is filled only when bit 0 of byte 14 says a scan was made; otherwise it
    // stays empty.
    const bool scanned = (J::byteAt(block, 14) & 0x01) != 0;
    for (int i = 0; scanned && i < FREQUENCIES.size(); ++i) {
        // Each frequency has one bit, from byte 15 on, highest bit first: frequency 0 is bit 0x80
        // of byte 15, and frequency 9 is bit 0x40 of byte 16.
        if (J::byteAt(block, 15 + i / 8) & (0x80 >> (i % 8)))
            occupied.append(FREQUENCIES.at(i).toInt());
    }
    // The last interface is the network port: connected to the server, and
    // a client connected, instead of initialised.
    QJsonArray interfaces = interfaceStates(block.mid(5), HARDWARE_INTERFACES, HARDWARE_INTERFACES.size() - 1);
    const int network = J::byteAt(block, 11);
    interfaces.append(QJsonObject{{QStringLiteral("name"), HARDWARE_INTERFACES.last()},
                                  {QStringLiteral("present"), (network & 0x01) != 0},
                                  {QStringLiteral("serverConnected"), (network & 0x02) != 0},
                                  {QStringLiteral("clientConnected"), (network & 0x04) != 0}});
    const int rssi = J::byteAt(block, 12);
    // Byte 36 holds the registration, clock, server and node-sync flags in bits 0, 1, 2 and 4.
    const int flags = J::byteAt(block, 36);
    // Both radios' idle counts are multiplied by 60, while runningTime and serverLostTime are
    // given as read.
    return {
        {QStringLiteral("runningTime"), qint64(J::unsignedAt(block, 0, 4))},
        {QStringLiteral("voltage"), J::tenths(J::byteAt(block, 13))},
        {QStringLiteral("interfaces"), interfaces},
        {QStringLiteral("frequencyScanned"), scanned},
        {QStringLiteral("occupiedFrequencies"), occupied},
        // 0 and 99 or more: unknown.
        {QStringLiteral("rssi"), rssi >= 1 && rssi <= 98 ? QJsonValue(rssi) : QJsonValue()},
        {QStringLiteral("networkError"), J::byteAt(block, 19)},
        {QStringLiteral("radio0Idle"), int(J::unsignedAt(block, 20, 2)) * 60},
        {QStringLiteral("radio1Idle"), int(J::unsignedAt(block, 22, 2)) * 60},
        {QStringLiteral("serverLostTime"), qint64(J::unsignedAt(block, 32, 4))},
        {QStringLiteral("registered"), (flags & 0x01) != 0},
        {QStringLiteral("clockSynchronised"), (flags & 0x02) != 0},
        {QStringLiteral("serverOnline"), (flags & 0x04) != 0},
        {QStringLiteral("nodeSyncInProgress"), (flags & 0x10) != 0},
        {QStringLiteral("unansweredRequests"), int(J::unsignedAt(block, 38, 2))},
        {QStringLiteral("macAddress"), Helper::byteArray2Text(block.mid(40, 6)).trimmed()},
    };
}

QJsonObject BlockValues::nodeStatus(const QByteArray &block)
{
    // Byte 4 marks geomagnetic occupancy in bit 0 and microwave occupancy in bit 4.
    const int detection = J::byteAt(block, 4);
    // The two conditions share one byte: the geomagnetic one is the low nibble, and the microwave
    // one is the high nibble left unshifted, so 0x35 gives 5 and 48.
    const int conditions = J::byteAt(block, 5);
    return {
        {QStringLiteral("runningTime"), qint64(J::unsignedAt(block, 0, 4))},
        {QStringLiteral("geomagneticOccupied"), (detection & 0x01) != 0},
        {QStringLiteral("microwaveOccupied"), (detection & 0x10) != 0},
        {QStringLiteral("geomagneticCondition"), conditions & 0x0F},
        {QStringLiteral("microwaveCondition"), conditions & 0xF0},
        {QStringLiteral("voltage"), J::tenths(J::byteAt(block, 9))},
        {QStringLiteral("magnetic"), J::xyz(block, 10)},
        {QStringLiteral("firstBase"), J::xyz(block, 16)},
        {QStringLiteral("secondBase"), J::xyz(block, 22)},
        {QStringLiteral("lostTime"), qint64(J::unsignedAt(block, 32, 4))},
        {QStringLiteral("registered"), (J::byteAt(block, 36) & 0x01) != 0},
        {QStringLiteral("signalStrength"), J::byteAt(block, 38)},
        {QStringLiteral("radioSignalStrength"), J::byteAt(block, 39)},
        {QStringLiteral("calibration"), bits(J::byteAt(block, 40), {{"firstBaseRecalibrating", 0},
                                                                   {"secondBaseRecalibrating", 1},
                                                                   {"firstBaseRecalibrated", 2},
                                                                   {"secondBaseRecalibrated", 3},
                                                                   {"afterMissedCount", 4},
                                                                   {"afterParkingTimeout", 5}})},
    };
}

QJsonObject BlockValues::dtuStatus(const QByteArray &status)
{
    static const QStringList names{QStringLiteral("radioSerial"), QStringLiteral("bluetooth"),
                                   QStringLiteral("rs232"), QStringLiteral("usbSerial")};
    // The four interfaces are listed in the order the DTU's answer gives them.
    return {{QStringLiteral("interfaces"), interfaceStates(status, names, DTU_INTERFACES)}};
}

QJsonObject BlockValues::nodeList(const QList<QByteArray> &records)
{
    QJsonArray nodes;
    for (const QByteArray &record : records) {
        const NodeInfo info(record);
        // A record that NodeInfo marks as the end is skipped, so an answer holding only that gives
        // an empty nodes array.
        if (info.isEnd())
            continue;
        // The state bits are 0 logged in, 1 alive, 2 configured, 3 upgrading and 7 occupied.
        const int state = J::byteAt(record, 3);
        // The frequency takes three bytes from offset 7, and 0 means the node has not reported
        // yet.
        const int frequency = int(J::unsignedAt(record, 7, 3));
        // The version is three bytes shown as hex, and it is given as null when all of them are
        // zero.
        const QString version = J::hexAt(record, 14, 3);
        // Byte 13 packs the source into its low three bits and the signal strength above them, so
        // 0x2B gives source 3 and strength 5.
        const int interface = J::byteAt(record, 13);
        // Position is byte 12 plus one, so 0 becomes 1, and it is null only when both the
        // frequency and byte 12 are 0; lostTime is the minute count times 60.
        nodes.append(QJsonObject{
            {QStringLiteral("id"), J::hexAt(record, 0, 3)},
            {QStringLiteral("loggedIn"), (state & 0x01) != 0},
            {QStringLiteral("alive"), (state & 0x02) != 0},
            {QStringLiteral("configured"), (state & 0x04) != 0},
            {QStringLiteral("upgrading"), (state & 0x08) != 0},
            {QStringLiteral("occupied"), (state & 0x80) != 0},
            {QStringLiteral("lostTime"), int(J::unsignedAt(record, 4, 2)) * 60},
            {QStringLiteral("workMode"), J::byteAt(record, 6) & 0x0F},
            {QStringLiteral("workModeText"), info.getNodeMode()},
            // No frequency: the node has not reported yet; nor its position.
            {QStringLiteral("frequency"), frequency != 0 ? QJsonValue(frequency) : QJsonValue()},
            {QStringLiteral("position"), frequency != 0 || J::byteAt(record, 12) != 0
                                             ? QJsonValue(J::byteAt(record, 12) + 1) : QJsonValue()},
            {QStringLiteral("source"), J::option(interface & 0x07, CHANNEL_NAMES)},
            {QStringLiteral("signalStrength"), interface >> 3},
            {QStringLiteral("appVersion"), version != QLatin1String("000000") ? QJsonValue(version) : QJsonValue()},
            {QStringLiteral("heartbeat"), int(J::unsignedAt(record, 18, 2))},
        });
    }
    return {{QStringLiteral("nodes"), nodes}};
}

QJsonObject BlockValues::registerPage(DeviceType kind, int start, const QByteArray &bytes)
{
    QJsonArray page;
    for (int i = 0; i < bytes.size(); ++i) {
        // A register that RegisterDump counts as secret keeps its address but gets a null value;
        // start 16 with three bytes gives addresses 16, 17 and 18.
        const QJsonValue value = RegisterDump::isSecret(kind, start, bytes, start + i) ? QJsonValue()
                                                                                       : QJsonValue(J::byteAt(bytes, i));
        page.append(QJsonObject{{QStringLiteral("address"), start + i}, {QStringLiteral("value"), value}});
    }
    return {{QStringLiteral("start"), start}, {QStringLiteral("registers"), page}};
}
