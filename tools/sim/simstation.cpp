/*
 * Simulates a base station on top of SimDevice. handle() passes relayed commands to every attached
 * node, checks host answers to the station's own reports, serves the node list through reads of
 * the register window at 768 and gives other frames to the upgrade path. Reports go out through
 * report(). On links that carry reports it records a pending answer keyed by link, code and
 * sequence byte. checkAnswer() settles an entry, and expireAnswers(), run by a 100 ms timer, flags
 * entries past their deadline. The node list is kept as 20-byte records, with cursor marking how
 * far a listing has got.
 */
#include "simstation.h"

#include <QDateTime>
#include <QRandomGenerator>

#include "core/common/helper.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"
#include "simframe.h"
#include "simlink.h"
#include "simnode.h"

namespace {

const int SCAN_REGISTER = 513;
const int NODE_WINDOW = 768;
const int RECORD_SIZE = 20;
const int RUNNING_TIME = 1024;
const int VOLTAGE = 1037;
const int SCAN_FLAG = 1038;
const int OCCUPANCY = 1039;
const int WORK_MODE = 56;
const int MAC = 1064;
const int MAX_DATA = 255;
const int ANSWER_CHECK_MS = 100;
// Radio channel 0, signal strength 20: how forwarded node frames arrived.
const unsigned char FORWARD_SOURCE = 20 << 3 | 5;
const unsigned char TEMPERATURE = 25;
const unsigned char HUMIDITY = 60;
const int MAX_CLOCK_SKEW_S = 300;

// Bits of the command byte written after a node id to the node window; any of the CLEAR_STATE_BITS
// set clears the same bits in that node's record.
enum : unsigned char {
    CLEAR_STATE_BITS = 0x0D,
    DELETE_NODE = 0x10,
    ADD_NODE = 0x20
};

QByteArray stationDefaults()
{
    return presetImage(DEVICE_STATION, {
        {1, "010210"},                          // function firmware; W5500, flash up to 64K
        {8, "01"},                              // PCB version
        {13, "077A10 05 07 06"},                // channel 0: 490000 kHz, air rate, power, serial baud
        {25, "0669CC 05 07 06"},                // channel 1: 420300 kHz
        {35, "C3"},                             // RS485 attributes
        {36, "C0A80103 C0A80196 C0A80101"},     // station, server, gateway
        {48, "27DB 4650"},                      // station port 10203, server port 18000
        {55, "01 00 00 FFFF 012C 08 1E 7A 1E"}, // TCP client ... report every 30 minutes
        {69, "FF FFFFFF00"},                    // subnet mask
        {113, "010000"},                        // boot firmware
        {116, "80 10 00010000 80 30 00010210"}, // firmware the station holds for itself
        {192, "FF"},                            // APN disabled
        {514, "000A"},                          // resend interval
        {520, "0669CC"},                        // online-upgrade frequency
        {1029, "03 03 01 03 03 03 03 00 78"},   // interfaces, RSSI, 12.0 V
        {1048, "077A10 00 0669CC"},             // running frequencies
        {1060, "07"},                           // registered, clock set, server online
        {MAC, "02504B00"},
    });
}

// What is wrong with the host's answer to a report, or an empty text.
QString answerFault(const HostFrame &frame)
{
    // Answers other than the time answer must carry only the sequence byte. The time answer
    // carries sequence, year minus 2000, month, day, hour, minute, second and hundredths.
    if (frame.code != FunctionCode::STATION_TIME) {
        return frame.data.size() == 1 ? QString()
            : QStringLiteral("%1 data bytes where 1 belongs").arg(frame.data.size());
    }
    if (frame.data.size() != 8)
        return QStringLiteral("%1 data bytes where 8 belong").arg(frame.data.size());
    const QDate date(2000 + byteAt(frame.data, 1), byteAt(frame.data, 2), byteAt(frame.data, 3));
    const QTime time(byteAt(frame.data, 4), byteAt(frame.data, 5), byteAt(frame.data, 6),
                     byteAt(frame.data, 7) * 10);
    if (!date.isValid() || !time.isValid() || byteAt(frame.data, 7) > 99)
        return QStringLiteral("no valid date and time");
    // Positive when the host's time is behind the local clock; a time 301 s behind gives 301 and a
    // fault.
    const qint64 skew = QDateTime(date, time).secsTo(QDateTime::currentDateTime());
    if (qAbs(skew) > MAX_CLOCK_SKEW_S)
        return QStringLiteral("the time is %1 s off").arg(skew);
    return QString();
}

QString codeText(unsigned char code)
{
    // 0x5 gives "0x05", 0xab gives "0xAB".
    return QStringLiteral("0x") + QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

} // namespace

SimStation::SimStation(SimBus *bus, const SimDeviceConfig &config)
    : SimDevice(bus, config, stationDefaults())
{
    // The converted station id goes right after the four preset MAC bytes, from register 1068 on.
    setBytes(MAC + 4, Helper::string2ByteArray(config.id));
    // The version identifiers follow whatever versions were configured.
    setBytes(118, QByteArray(1, '\0') + image.mid(113, 3));
    setBytes(124, QByteArray(1, '\0') + image.mid(1, 3));
    // Only the interval is set here; report() starts the timer when an answer is first awaited.
    answerTimer.setInterval(ANSWER_CHECK_MS);
    connect(&answerTimer, &QTimer::timeout, this, &SimStation::expireAnswers);
    connect(&reportTimer, &QTimer::timeout, this, &SimStation::reportAll);
    clock.start();
}

void SimStation::begin()
{
    const int period = bus->config().reportPeriodMs;
    // A silent station, or a period of 0, sends no periodic reports.
    if (!isSilent() && period > 0)
        reportTimer.start(period);
}

void SimStation::attachNode(SimNode *node)
{
    nodes.append(node);
    // The record is taken once, at attach time; later register changes in the node do not reach
    // the list.
    records.append(node->listRecord());
}

bool SimStation::handle(const HostFrame &frame, SimLink *link)
{
    switch (frame.code) {
    case FunctionCode::STATION_RELAY:
        relay(frame, link);
        return true;
    case FunctionCode::STATION_REGISTRATION:
    case FunctionCode::STATION_TIME:
    case FunctionCode::STATION_HEARTBEAT:
    case FunctionCode::STATION_FORWARD:
        checkAnswer(frame, link);
        return true;
    case FunctionCode::READ_STATION:
        // Only a read of exactly the window at 768 with length 20 is served here; any other
        // station read returns false.
        if (frame.data.size() != 5 || wordAt(frame.data, 1) != NODE_WINDOW || wordAt(frame.data, 3) != RECORD_SIZE)
            return false;
        serveNodeList(link);
        return true;
    default:
        return takeUpgradePacket(frame);
    }
}

// The station takes the command for later delivery, which it acknowledges at
// once, and hands it to the node by radio.
void SimStation::relay(const HostFrame &frame, SimLink *link)
{
    // The acknowledgement echoes the first data byte and goes out before the command is unwrapped.
    reply(link, FunctionCode::STATION_RELAY, frame.data.left(1));
    HostFrameReader reader;
    const QList<HostFrame> inner = reader.feed(Relay::unwrapCommand(frame.data));
    if (inner.isEmpty())
        bus->log(1, QStringLiteral("%1 finds no node frame in the relayed command").arg(name()));
    for (const HostFrame &nodeFrame : inner) {
        // Every inner frame is offered to every attached node.
        for (SimNode *node : qAsConst(nodes))
            node->receive(nodeFrame, link);
    }
}

// One read of the window sends every record from the cursor on, one reply
// each, and then the all-zero end record.
void SimStation::serveNodeList(SimLink *link)
{
    // Each reply repeats the request header: a zero byte, the window address and the record size.
    // The cursor is not reset here, so a second read returns only the end record until the cursor
    // is rewound or the station restarts.
    const QByteArray request = QByteArray(1, '\0') + Helper::uint2ByteArray(NODE_WINDOW, 2)
        + Helper::uint2ByteArray(RECORD_SIZE, 2);
    while (cursor < records.size())
        reply(link, FunctionCode::READ_STATION, request + records.at(cursor++));
    reply(link, FunctionCode::READ_STATION, request + QByteArray(RECORD_SIZE, '\0'));
}

void SimStation::written(int start, int length, SimLink *link)
{
    SimDevice::written(start, length, link);
    if (RegisterRange{SCAN_REGISTER, 1}.meets(start, length) && byteAt(image, SCAN_REGISTER) == 1)
        scanFrequencies();
    // Only writes that start exactly at the window count as node commands; their length selects
    // the kind.
    if (start == NODE_WINDOW)
        nodeCommand(image.mid(start, length));
}

void SimStation::nodeCommand(const QByteArray &window)
{
    // A three-byte write of zeros rewinds the listing; other three-byte values are ignored. Longer
    // writes carry a node id in bytes 0–2 and command bits in byte 3.
    if (window.size() == 3) {
        if (window == QByteArray(3, '\0'))
            cursor = 0;
        return;
    }
    const QByteArray nodeId = window.left(3);
    const unsigned char bits = byteAt(window, 3);
    auto find = [this, &nodeId]() {
        for (int i = 0; i < records.size(); ++i) {
            if (records.at(i).startsWith(nodeId))
                return i;
        }
        return -1;
    };
    const QString nodeText = Helper::byteArray2String(nodeId);
    // Delete runs before add, so bits 0x30 on a listed node replace its record with the id
    // followed by 17 zero bytes.
    if ((bits & DELETE_NODE) && find() >= 0) {
        records.removeAt(find());
        bus->log(1, QStringLiteral("%1 deletes node %2 from its list").arg(name(), nodeText));
    }
    if ((bits & ADD_NODE) && find() < 0) {
        records.append(nodeId + QByteArray(RECORD_SIZE - 3, '\0'));
        bus->log(1, QStringLiteral("%1 adds node %2 to its list").arg(name(), nodeText));
    }
    const int index = find();
    // Bits 0x05 on a state byte of 0x07 leave 0x02.
    if (index >= 0 && (bits & CLEAR_STATE_BITS)) {
        records[index][3] = char(byteAt(records.at(index), 3) & ~(bits & CLEAR_STATE_BITS));
        bus->log(1, QStringLiteral("%1 clears state bits %2 of node %3").arg(name()).arg(bits & CLEAR_STATE_BITS).arg(nodeText));
    }
}

void SimStation::scanFrequencies()
{
    // Bit 0 of the scan flag marks the scan done, and the occupancy register gets four random
    // bytes.
    image[SCAN_FLAG] = char(byteAt(image, SCAN_FLAG) | 0x01);
    setBytes(OCCUPANCY, Helper::uint2ByteArray(bus->random().generate(), 4));
    bus->log(1, QStringLiteral("%1 has scanned its radio channels").arg(name()));
}

void SimStation::refresh()
{
    setBytes(RUNNING_TIME, Helper::uint2ByteArray(unsigned(uptime.elapsed() / 1000), 4));
}

void SimStation::restart()
{
    // After a restart the node list is read from the top again, and the station registers anew on
    // every link that carries reports.
    SimDevice::restart();
    cursor = 0;
    for (SimLink *link : bus->linksReaching(this)) {
        if (link->carriesReports())
            linkUp(link);
    }
}

void SimStation::forward(const QByteArray &nodeFrame, SimLink *via)
{
    // The prefix is the sequence byte, the source byte and three zero bytes. If the forwarded data
    // exceeds 255 bytes, the frame is logged and dropped.
    const QByteArray prefix = QByteArray(1, char(nextSeq())) + char(FORWARD_SOURCE) + QByteArray(3, '\0');
    const QByteArray data = Relay::forwardData(prefix, nodeFrame);
    if (data.size() > MAX_DATA) {
        bus->log(1, QStringLiteral("%1 cannot forward a node frame of %2 bytes").arg(name()).arg(nodeFrame.size()));
        return;
    }
    report(FunctionCode::STATION_FORWARD, data, via);
}

void SimStation::forwardReport(const QByteArray &nodeFrame)
{
    for (SimLink *link : bus->linksReaching(this)) {
        if (link->carriesReports())
            forward(nodeFrame, link);
    }
}

void SimStation::linkUp(SimLink *link)
{
    if (isSilent())
        return;
    // Registration data is nine bytes: sequence, the low nibble of the work mode, four zero bytes
    // and the three firmware bytes at register 1.
    const QByteArray data = QByteArray(1, char(nextSeq())) + char(byteAt(image, WORK_MODE) & 0x0F)
        + QByteArray(4, '\0') + image.mid(1, 3);
    report(FunctionCode::STATION_REGISTRATION, data, link);
}

void SimStation::reportAll()
{
    for (SimLink *link : bus->linksReaching(this)) {
        if (!link->carriesReports())
            continue;
        // Each report-carrying link gets a heartbeat and then a time request, each with its own
        // sequence byte.
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray heartbeat = QByteArray(1, char(nextSeq())) + char(byteAt(image, VOLTAGE))
            + char(TEMPERATURE) + char(HUMIDITY) + char(now.date().year() - 2000)
            + char(now.date().month()) + char(now.date().day()) + char(now.time().hour())
            + char(now.time().minute()) + char(now.time().second());
        report(FunctionCode::STATION_HEARTBEAT, heartbeat, link);
        report(FunctionCode::STATION_TIME, QByteArray(1, char(nextSeq())), link);
    }
}

// Sends a report; where the host answers reports by itself, the answer is
// awaited and checked.
void SimStation::report(unsigned char code, const QByteArray &data, SimLink *via)
{
    // A null link means every link reaching the station; only links that carry reports get a
    // pending entry.
    const QList<SimLink *> targets = via ? QList<SimLink *>{via} : bus->linksReaching(this);
    for (SimLink *link : targets) {
        transmit(buildDeviceFrame(DEVICE_STATION, id(), code, data), link);
        if (!link->carriesReports())
            continue;
        pending.append({link, code, byteAt(data, 0), clock.elapsed() + bus->config().answerTimeoutMs});
        // Restarting it with every report would put the check off for as
        // long as the station reports more often than the timer runs.
        if (!answerTimer.isActive())
            answerTimer.start();
    }
}

void SimStation::checkAnswer(const HostFrame &frame, SimLink *link)
{
    const unsigned char seq = byteAt(frame.data, 0);
    int match = -1;
    // First an exact match is sought. Failing that, the earliest entry with the same link and code
    // is reported as a sequence mismatch and dropped. An answer matching nothing is only logged.
    for (int i = 0; i < pending.size() && match < 0; ++i) {
        const PendingAnswer &p = pending.at(i);
        if (p.link == link && p.code == frame.code && p.seq == seq)
            match = i;
    }
    for (int i = 0; i < pending.size() && match < 0; ++i) {
        const PendingAnswer &p = pending.at(i);
        if (p.link == link && p.code == frame.code) {
            bus->problem(QStringLiteral("%1: answer to %2 carries sequence byte %3 instead of %4 on %5")
                             .arg(name(), codeText(frame.code)).arg(seq).arg(p.seq).arg(link->name()));
            pending.removeAt(i);
            return;
        }
    }
    if (match < 0) {
        bus->log(1, QStringLiteral("%1 did not wait for an answer to %2").arg(name(), codeText(frame.code)));
        return;
    }
    pending.removeAt(match);
    const QString fault = answerFault(frame);
    if (!fault.isEmpty())
        bus->problem(QStringLiteral("%1: wrong answer to %2 on %3: %4")
                         .arg(name(), codeText(frame.code), link->name(), fault));
}

void SimStation::expireAnswers()
{
    const qint64 now = clock.elapsed();
    // Walking backwards keeps removeAt() from skipping entries. The entry is copied because
    // removal would leave a reference dangling. A link that has been deleted leaves a null
    // QPointer, and its entry is dropped without a report.
    for (int i = pending.size() - 1; i >= 0; --i) {
        const PendingAnswer p = pending.at(i);
        if (p.deadline > now)
            continue;
        pending.removeAt(i);
        if (p.link)
            bus->problem(QStringLiteral("%1: no answer to %2 (sequence byte %3) on %4")
                             .arg(name(), codeText(p.code)).arg(p.seq).arg(p.link->name()));
    }
    // report() starts the timer again when a new answer is awaited.
    if (pending.isEmpty())
        answerTimer.stop();
}
