// Captures: what the command line writes as pcapng and reads back, frames
// and damaged frames alike, what a JSON line of the monitor gives back, and
// what tshark with the parklink dissector makes of a real session.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "capturedecoder.h"
#include "capturereader.h"
#include "capturestream.h"
#include "connrecorder.h"
#include "mqttfixture.h"
#include "pcapngwriter.h"
#include "rollingcapture.h"
#include "trafficcapture.h"
#include "connection/ktconnectionmanager.h"
#include "core/common/helper.h"
#include "faketransport.h"
#include "core/protocol/relay.h"

namespace {

// A frame the host sends.
QByteArray hostFrame(DeviceType kind, const QString &id, unsigned char code, const QByteArray &data)
{
    // FrameStruct is filled field by field and handed to ProtocolParser::buildFrame, so the host's
    // frames in these tests come from the same encoder the library uses to send.
    FrameStruct frame;
    frame.type = kind;
    frame.id = id;
    frame.code = code;
    frame.data = data;
    return ProtocolParser::buildFrame(frame);
}

// A node's heartbeat as the device side would send it, built by FakeTransport, with a fixed
// payload so every test compares against the same bytes.
QByteArray nodeHeartbeat()
{
    return FakeTransport::deviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2,
                                      QByteArray::fromHex("012400ff0001000200030000"));
}

// A host command to station 1234 with code 0x52, the same code the APN reply below answers with.
QByteArray stationReadCommand()
{
    return hostFrame(DEVICE_STATION, QStringLiteral("1234"), 0x52, QByteArray::fromHex("0500000074"));
}

// A station's answer to a read of its APN block: the password is in it.
QByteArray apnReply()
{
    // The five bytes before the text come first in the payload, and the password text follows
    // them; tests later keep only the first 8 bytes of the whole frame so that the text never
    // reaches a capture.
    QByteArray data = QByteArray::fromHex("0700c3000c");
    data += "secret-pass!";
    return FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x52, data);
}

// The frame is taken by value so the caller's copy stays intact; only the last byte changes.
QByteArray damaged(QByteArray frame)
{
    // XORing the last byte with 0x5A moves the XOR of the whole frame from 00 to 5A, which is the
    // exact wording decoderFlagsWhatIsNoFrame expects in the damage message.
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

// Builds a CapturedFrame whose length equals the bytes held; tests that model a frame cut short
// overwrite length afterwards with the full size.
CapturedFrame packet(const QByteArray &bytes, CapturedFrame::Flow flow, ConnectionType type, const QString &key,
                     qint64 msecs)
{
    // The time is built in UTC from milliseconds, so reading it back compares exactly, and the
    // comment starts empty.
    return {bytes, int(bytes.size()), flow, FramePassage{QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), type, key},
            QString()};
}

// An unreadable file gives an empty array rather than failing, so callers that search its bytes
// see no match.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY inside a void helper returns only from this helper, so a failed open is reported but
    // the caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The same capture in big-endian order, as a capture written on such a
// machine: every block's fixed fields and options swapped.
QByteArray bigEndianCapture()
{
    // The QDataStream writes big-endian here, and the section and interface streams below use
    // QDataStream's default order, which is also big-endian, so every field comes out in that
    // order.
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    // Each block is written as its type, its total length (12 plus the body), the body, and the
    // total length again; bodies must already be padded to a multiple of 4.
    auto block = [&stream](quint32 type, const QByteArray &body) {
        stream << type << quint32(12 + body.size());
        stream.writeRawData(body.constData(), body.size());
        stream << quint32(12 + body.size());
    };
    QByteArray section;
    // Section header body: the byte-order magic, version 1.0, a section length of -1 for unknown,
    // and an empty option list, which is 20 bytes. The whole block is therefore 32 bytes, the
    // offset capturesFromElsewhereRead relies on.
    QDataStream(&section, QIODevice::WriteOnly) << quint32(0x1A2B3C4D) << quint16(1) << quint16(0)
                                                << qint64(-1) << quint32(0);
    block(0x0A0D0D0A, section);
    QByteArray interface;
    // Interface body: link type, a reserved field, a snap length of 0, one option of code 2 and
    // length 4 holding the name, then the end of options.
    QDataStream(&interface, QIODevice::WriteOnly) << quint16(PcapngWriter::LINK_TYPE) << quint16(0) << quint32(0)
                                                  << quint16(2) << quint16(4) << quint32(0x75647030) // if_name "udp0"
                                                  << quint32(0);
    block(1, interface);
    const QByteArray frame = nodeHeartbeat();
    QByteArray packet;
    QDataStream packetStream(&packet, QIODevice::WriteOnly);
    // Packet body: interface 0, a timestamp whose high word is 0 and low word 1000000, then the
    // captured and original lengths. At microsecond resolution that is 1000000 µs, or 1000 ms, as
    // the test checks.
    packetStream << quint32(0) << quint32(0) << quint32(1000000) << quint32(frame.size()) << quint32(frame.size());
    packetStream.writeRawData(frame.constData(), frame.size());
    // Frame data is padded with zeros to a 4-byte boundary, because pcapng block lengths must be
    // multiples of 4.
    while (packet.size() % 4 != 0)
        packet.append('\0');
    // Four zero bytes close the packet's empty option list.
    packet += QByteArray(4, '\0');
    block(6, packet);
    return out;
}


const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
const QString SIM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
const QString GATEWAY = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gateway/parklink-gateway");
const QString DISSECTOR = QStringLiteral(PARKLINK_SOURCE_DIR "/tools/wireshark/parklink.lua");
// Three minutes per external program before runProgram kills it.
constexpr int RUN_LIMIT_MS = 180000;
// A password chosen so the test can search the written capture for it and be sure it is not there.
const QByteArray APN_PASSWORD = "Tr0ub4dor&3";

struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Run runProgram(const QString &program, const QStringList &args)
{
    // No working directory or environment is set here, so the child inherits the test's own,
    // including any variable set with qputenv.
    QProcess process;
    process.start(program, args);
    // After a timeout the process is killed, and the second wait collects it. A killed or crashed
    // program then reports -1 instead of an exit code.
    if (!process.waitForFinished(RUN_LIMIT_MS))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

// Splits output into lines and parses each one as a JSON object. Blank lines are skipped, and a
// line that is not an object gives an empty object, so counts still match the non-blank lines.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.trimmed().isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    }
    return objects;
}

// The parklink fields of one frame in tshark's JSON, with the frame a
// station relays as "relayed".
QJsonObject dissectedFields(const QJsonObject &tree)
{
    // tshark nests fields in subtrees. Every level is merged into one flat object, so a later key
    // of the same name overwrites an earlier one.
    QJsonObject fields;
    for (auto item = tree.begin(); item != tree.end(); ++item) {
        // The relayed frame's subtree is kept under its own key, so the inner frame's fields
        // cannot overwrite the outer frame's fields of the same name.
        if (item.key() == QLatin1String("parklink.relayed_tree")) {
            fields.insert(QStringLiteral("relayed"), dissectedFields(item.value().toObject()));
        } else if (item.value().isObject()) {
            const QJsonObject inner = dissectedFields(item.value().toObject());
            for (auto field = inner.begin(); field != inner.end(); ++field)
                fields.insert(field.key(), field.value());
        } else {
            fields.insert(item.key(), item.value());
        }
    }
    return fields;
}

// The JSON key of each decoded value and the dissector's field for it.
const QList<QPair<QString, QString>> VALUE_FIELDS = {
    {"voltage", "parklink.node.voltage"},           {"position", "parklink.node.position"},
    {"magnetic.x", "parklink.node.magnetic.x"},     {"magnetic.y", "parklink.node.magnetic.y"},
    {"magnetic.z", "parklink.node.magnetic.z"},     {"occupied", "parklink.node.occupied"},
    {"delay", "parklink.node.delay"},               {"workMode.code", "parklink.station.work_mode"},
    {"appVersion", "parklink.station.app_version"}, {"time", "parklink.station.time"},
    {"temperature", "parklink.station.temperature"}, {"humidity", "parklink.station.humidity"},
    {"source.code", "parklink.forward.source"},     {"signalStrength", "parklink.forward.signal"},
};

// Station frames use the station's fields for the values both kinds have.
QString stationField(const QString &field)
{
    // Only these two node field names change. For example, "parklink.node.delay" becomes
    // "parklink.forward.delay", and every other name is returned unchanged.
    return QString(field)
        .replace(QStringLiteral("parklink.node.voltage"), QStringLiteral("parklink.station.voltage"))
        .replace(QStringLiteral("parklink.node.delay"), QStringLiteral("parklink.forward.delay"));
}

// Turns a JSON value into the text tshark prints. True becomes "1", the number 3.0 becomes "3",
// and undefined or null becomes an empty string, so an absent field never equals a wanted value.
QString textOf(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.toString();
}

// Paths have at most two parts. "magnetic.x" reads values["magnetic"]["x"], and "voltage" reads
// values["voltage"].
QJsonValue valueAt(const QJsonObject &values, const QString &path)
{
    const QStringList keys = path.split(QLatin1Char('.'));
    QJsonValue value = values.value(keys.first());
    if (keys.size() > 1)
        value = value.toObject().value(keys.last());
    return value;
}

// What differs between parklink's reading of a frame and the dissector's.
QStringList differences(const QJsonObject &frame, const QJsonObject &fields)
{
    // Collects every mismatch instead of stopping at the first, so one failure message lists them
    // all.
    QStringList found;
    // Compares one dissector field, as text, with parklink's value and records both when they
    // differ.
    const auto expect = [&found, &fields](const QString &field, const QString &wanted) {
        const QString seen = textOf(fields.value(field));
        if (seen != wanted)
            found << QStringLiteral("%1: %2, parklink says %3").arg(field, seen, wanted);
    };
    // A damaged frame must carry at least one of the three flags and must show none of the decoded
    // value fields under either the node name or the station name.
    if (frame.contains(QStringLiteral("damaged"))) {
        if (!fields.contains(QStringLiteral("parklink.check.bad")) && !fields.contains(QStringLiteral("parklink.noframe"))
            && !fields.contains(QStringLiteral("parklink.length.bad")))
            found << QStringLiteral("a damaged frame is not flagged");
        for (const auto &value : VALUE_FIELDS) {
            if (fields.contains(value.second) || fields.contains(stationField(value.second)))
                found << QStringLiteral("a damaged frame is decoded: %1").arg(value.second);
        }
        return found;
    }
    // Everything below applies only to frames parklink read as whole frames.
    const QJsonObject device = frame.value(QStringLiteral("device")).toObject();
    const QString kind = device.value(QStringLiteral("kind")).toString();
    const bool toDevice = frame.value(QStringLiteral("direction")).toString() == QLatin1String("to device");
    // The dissector's own choice of id field decides whether the station names of shared values
    // are used, not parklink's device kind.
    const bool stationFrame = fields.contains(QStringLiteral("parklink.station.id"));
    const QString idField = stationFrame ? QStringLiteral("parklink.station.id")
                            : fields.contains(QStringLiteral("parklink.dtu.id")) ? QStringLiteral("parklink.dtu.id")
                                                                                  : QStringLiteral("parklink.node.id");
    // The library reads a command to a node as its station passing it on;
    // the dissector names the node it is for.
    if (!toDevice)
        expect(QStringLiteral("parklink.kind"), kind);
    // The direction, id, lowercase "0x" code and name must match whatever the frame's kind.
    expect(QStringLiteral("parklink.direction"), frame.value(QStringLiteral("direction")).toString());
    expect(idField, device.value(QStringLiteral("id")).toString());
    // For example, a code given as "A2" is expected as "0xa2".
    expect(QStringLiteral("parklink.code"), QStringLiteral("0x") + frame.value(QStringLiteral("code")).toString().toLower());
    expect(QStringLiteral("parklink.name"), frame.value(QStringLiteral("name")).toString());
    // Check status "2" is expected where parklink's hex mentions hidden bytes, and "1" otherwise.
    expect(QStringLiteral("parklink.check.status"), frame.value(QStringLiteral("hex")).toString().contains(QLatin1String("hidden"))
                                                        ? QStringLiteral("2") : QStringLiteral("1"));
    // The sequence numbers are compared only when the dissector shows a sequence at all; frames
    // without one are not checked here.
    if (fields.contains(QStringLiteral("parklink.seq"))) {
        expect(QStringLiteral("parklink.seq"), textOf(frame.value(QStringLiteral("seq"))));
        expect(QStringLiteral("parklink.resend_seq"), textOf(frame.value(QStringLiteral("resendSeq"))));
    }
    const QJsonObject values = frame.value(QStringLiteral("values")).toObject();
    // Each value must agree where parklink decodes it. Where parklink has none, the dissector must
    // not show the field either.
    for (const auto &value : VALUE_FIELDS) {
        const QString field = stationFrame ? stationField(value.second) : value.second;
        const QJsonValue wanted = valueAt(values, value.first);
        if (!wanted.isUndefined() && !wanted.isNull())
            expect(field, textOf(wanted));
        else if (fields.contains(field))
            found << QStringLiteral("%1 shown where parklink decodes no such value").arg(field);
    }
    const QJsonArray carried = frame.value(QStringLiteral("carries")).toArray();
    // True when exactly one side found a relayed frame. When both did, the first carried frame is
    // compared with the relayed subtree by the same rules, recursively.
    if (carried.isEmpty() != !fields.contains(QStringLiteral("relayed")))
        found << QStringLiteral("relayed frame: parklink %1, the dissector %2")
                     .arg(carried.size()).arg(fields.contains(QStringLiteral("relayed")));
    else if (!carried.isEmpty())
        found += differences(carried.first().toObject(), fields.value(QStringLiteral("relayed")).toObject());
    return found;
}

// The pseudo-terminal the simulator prints on its first line.
QString simulatorPty(QProcess &sim)
{
    // Waits up to 10 s for more output each round but first drains any whole lines already
    // buffered. It returns an empty string once the simulator stays silent or exits without
    // printing the line.
    while (sim.waitForReadyRead(10000) || sim.canReadLine()) {
        while (sim.canReadLine()) {
            const QString line = QString::fromUtf8(sim.readLine()).trimmed();
            // "pty /dev/pts/3" yields "/dev/pts/3": the first four characters, "pty ", are
            // dropped.
            if (line.startsWith(QLatin1String("pty /dev/")))
                return line.mid(4);
        }
    }
    return QString();
}
} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void writtenCaptureReadsBack();
    void capturesFromElsewhereRead();
    void unreadableCaptures_data();
    void unreadableCaptures();
    void monitorJsonLinesReadBack();
    void streamCutsFramesAndDamage_data();
    void streamCutsFramesAndDamage();
    void trafficKeepsNoApnPassword();
    void decoderFlagsWhatIsNoFrame();
    void rollingCaptureKeepsItsBound();
    void gatewayCapturesItsStations();
    void commandLineCaptureReadsBack();
    void dissectorNamesEveryCodeAsTheLibrary();
    void wiresharkReadsASession_data();
    void wiresharkReadsASession();

private:
    // One temporary directory serves every test function, so each test uses its own file names
    // inside it.
    QTemporaryDir dir;
};

void TestCapture::writtenCaptureReadsBack()
{
    const QString path = dir.filePath(QStringLiteral("round.pcapng"));
    // Four cases in one file: a command sent over serial, a frame received over TCP, a damaged
    // frame, and a frame kept to 8 bytes whose length is set to the full reply.
    QList<CapturedFrame> written = {
        packet(stationReadCommand(), CapturedFrame::Sent, CONNECTION_SERIAL, QStringLiteral("/dev/ttyUSB0"), 1000),
        packet(nodeHeartbeat(), CapturedFrame::Received, CONNECTION_TCP_SERVER, QStringLiteral("10.0.0.3:5123"), 2001),
        packet(damaged(nodeHeartbeat()), CapturedFrame::Received, CONNECTION_SERIAL, QStringLiteral("/dev/ttyUSB0"),
               3002),
        packet(apnReply().left(8), CapturedFrame::Received, CONNECTION_UDP_CLIENT, QStringLiteral("10.0.0.7:5000"), 4003),
    };
    // Only this frame carries a comment, so reading back also checks that an empty comment stays
    // empty.
    written[1].comment = QStringLiteral("node 0A1B2C through station 1234");
    written[3].length = apnReply().size();
    PcapngWriter writer;
    QVERIFY2(writer.open(path), qPrintable(writer.errorString()));
    for (const CapturedFrame &frame : written)
        QVERIFY(writer.write(frame));
    // The writer's running size must equal the file on disk before close, so every write has
    // already reached the file.
    QCOMPARE(writer.size(), QFileInfo(path).size());
    writer.close();

    CaptureReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.errorString(), QString());
    QCOMPARE(reader.frames().size(), written.size());
    // Each field is compared on its own so a failure names the field that did not survive the
    // round trip.
    for (int i = 0; i < written.size(); ++i) {
        const CapturedFrame &read = reader.frames().at(i);
        QCOMPARE(read.bytes, written.at(i).bytes);
        QCOMPARE(read.length, written.at(i).length);
        QCOMPARE(read.flow, written.at(i).flow);
        QCOMPARE(read.passage.time, written.at(i).passage.time);
        QCOMPARE(read.passage.connection, written.at(i).passage.connection);
        QCOMPARE(read.passage.key, written.at(i).passage.key);
        QCOMPARE(read.comment, written.at(i).comment);
    }
}

// Wireshark saves in its own host's byte order, and a capture may hold
// interfaces of other link types.
void TestCapture::capturesFromElsewhereRead()
{
    const QString path = dir.filePath(QStringLiteral("big.pcapng"));
    writeFile(path, bigEndianCapture());
    CaptureReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    // The reader takes the big-endian byte order from the section header, the key from the
    // interface name and the time from the 1000000 µs timestamp.
    QCOMPARE(reader.frames().size(), 1);
    QCOMPARE(reader.frames().first().bytes, nodeHeartbeat());
    QCOMPARE(reader.frames().first().passage.key, QStringLiteral("udp0"));
    QCOMPARE(reader.frames().first().passage.time, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));

    QByteArray other = bigEndianCapture();
    // Byte 41 is 32 bytes of section header, plus the interface block's type and length (8), plus
    // 1. It is the low byte of the big-endian link type.
    other[32 + 8 + 1] = char(1);   // the interface's link type: Ethernet
    writeFile(path, other);
    // A packet on a foreign link type is no error: the read succeeds, yields no frames and counts
    // the packet as skipped.
    QVERIFY(reader.read(path));
    QCOMPARE(reader.frames().size(), 0);
    QCOMPARE(reader.skipped(), 1);
}

void TestCapture::unreadableCaptures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("error");

    PcapngWriter writer;
    const QString path = dir.filePath(QStringLiteral("whole.pcapng"));
    // Two identical heartbeats, so cutting the file short leaves exactly one whole packet before
    // the damage.
    QVERIFY(writer.open(path));
    writer.write(packet(nodeHeartbeat(), CapturedFrame::Received, CONNECTION_SERIAL, QStringLiteral("pty"), 1));
    writer.write(packet(nodeHeartbeat(), CapturedFrame::Received, CONNECTION_SERIAL, QStringLiteral("pty"), 2));
    writer.close();
    const QByteArray whole = readAll(path);

    // Losing the last 6 bytes still reads as a success with the first frame, while the error text
    // reports the cut.
    QTest::newRow("cut off in the last packet") << whole.left(whole.size() - 6) << true << 1
                                                << QStringLiteral("the capture is cut off inside a block at byte");
    QTest::newRow("classic pcap") << QByteArray::fromHex("d4c3b2a102000400") << false << 0
                                  << QStringLiteral("a pcap file of the older format");
    // Text that is not pcapng is tried as JSON lines, so plain text fails on its first line.
    QTest::newRow("text") << QByteArray("hello\n") << false << 0 << QStringLiteral("line 1 is no JSON object");
    QByteArray lengthless = whole;
    // Byte 4 is the first byte of the section header's total length, right after the 4-byte block
    // type.
    lengthless[4] = char(0x0B);   // the section header's length: not a multiple of 4
    QTest::newRow("impossible block length") << lengthless << false << 0 << QStringLiteral("impossible length");
}

void TestCapture::unreadableCaptures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(int, frames);
    QFETCH(QString, error);
    const QString path = dir.filePath(QStringLiteral("bad.capture"));
    writeFile(path, bytes);
    CaptureReader reader;
    // The expected error is a substring, so messages may add detail such as the byte offset.
    QCOMPARE(reader.read(path), readable);
    QCOMPARE(reader.frames().size(), frames);
    QVERIFY2(reader.errorString().contains(error), qPrintable(reader.errorString()));

    // The same reader is reused on a missing file to check that a failed open is reported even
    // after an earlier read.
    QVERIFY(!reader.read(dir.filePath(QStringLiteral("missing.pcapng"))));
    QVERIFY(!reader.errorString().isEmpty());
}

// The monitor's JSON lines hold the hex of each frame, with the data of a
// frame that may hold the APN password left out.
void TestCapture::monitorJsonLinesReadBack()
{
    FrameReader frames;
    int stray = 0;
    QByteArray lines;
    const FramePassage passage{QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), CONNECTION_TCP_CLIENT,
                               QStringLiteral("192.168.1.3:10203")};
    // Each frame is found by FrameReader and turned into one compact JSON line, the same form the
    // monitor prints.
    for (const QByteArray &bytes : {nodeHeartbeat(), apnReply()}) {
        const ReadFrame read = frames.find(bytes, &stray).first();
        lines += QJsonDocument(frames.toJson(read, passage)).toJson(QJsonDocument::Compact) + '\n';
    }
    // A JSON object with no frame in it is counted as skipped, not taken as an error.
    lines += "{\"command\":\"monitor\",\"note\":\"no frame\"}\n";
    const QString path = dir.filePath(QStringLiteral("monitor.jsonl"));
    writeFile(path, lines);

    CaptureReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.frames().size(), 2);
    QCOMPARE(reader.skipped(), 1);
    QCOMPARE(reader.frames().at(0).bytes, nodeHeartbeat());
    QCOMPARE(reader.frames().at(0).passage.time, passage.time);
    QCOMPARE(reader.frames().at(0).passage.connection, passage.connection);
    QCOMPARE(reader.frames().at(0).passage.key, passage.key);
    // The APN reply comes back with only its first 8 bytes but its full length, because its JSON
    // line left the data out.
    QCOMPARE(reader.frames().at(1).bytes, apnReply().left(8));
    QCOMPARE(reader.frames().at(1).length, apnReply().size());
}

void TestCapture::streamCutsFramesAndDamage_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("packets");

    const QByteArray a = nodeHeartbeat();
    const QByteArray b = stationReadCommand();
    const QByteArray noise = QByteArray::fromHex("00ff13");
    // A frame split into pieces of 3, 5 and the rest comes out as one packet once its last piece
    // arrives.
    QTest::newRow("one frame in pieces") << QList<QByteArray>{a.left(3), a.mid(3, 5), a.mid(8)} << QList<QByteArray>{a};
    QTest::newRow("frames back to back") << QList<QByteArray>{a + b + a} << QList<QByteArray>{a, b, a};
    QTest::newRow("damaged frame between frames")
        << QList<QByteArray>{a + damaged(a), b} << QList<QByteArray>{a, damaged(a), b};
    // Bytes before a frame's start come out as their own packet, ahead of the frame.
    QTest::newRow("noise then a frame") << QList<QByteArray>{noise + a} << QList<QByteArray>{noise, a};
    // A damaged frame at the end is not released by cut and only comes out of flush.
    QTest::newRow("damaged frame at the end, held until the flush")
        << QList<QByteArray>{a, damaged(b)} << QList<QByteArray>{a, damaged(b)};
    // 300 bytes of noise come out as 37 bytes and then 263, and neither part waits for a flush.
    QTest::newRow("a frame's length of noise is given up at once")
        << QList<QByteArray>{QByteArray(300, '\x11')}
        << QList<QByteArray>{QByteArray(300 - 263, '\x11'), QByteArray(263, '\x11')};
}

void TestCapture::streamCutsFramesAndDamage()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, packets);
    FrameReader reader;
    CaptureStream stream(reader);
    QList<QByteArray> cut;
    // Packets are gathered chunk by chunk, so the order across chunks is checked too.
    for (const QByteArray &chunk : chunks)
        cut += stream.cut(chunk);
    // The flush releases whatever the stream still holds, and a second flush must find nothing.
    const QByteArray rest = stream.flush();
    if (!rest.isEmpty())
        cut << rest;
    QCOMPARE(cut, packets);
    QCOMPARE(stream.flush(), QByteArray());
}

void TestCapture::trafficKeepsNoApnPassword()
{
    KTConnectionManager manager;
    TrafficCapture capture(&manager);
    QList<CapturedFrame> packets;
    connect(&capture, &TrafficCapture::captured, this, [&packets](const CapturedFrame &frame) { packets << frame; });

    // A command to node 0A1B2C wrapped for station 1234, so the capture must name both in its
    // comment.
    QByteArray relayed = Relay::wrapCommand(QStringLiteral("1234"), 3,
                                            hostFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0xF2,
                                                      QByteArray::fromHex("0000000074")));
    emit manager.sigDataSent(CONNECTION_SERIAL, QStringLiteral("pty"), relayed);
    // The APN reply arrives split at byte 20 and is followed by a damaged heartbeat, so the stream
    // must join the reply across chunks.
    emit manager.sigDataCome(CONNECTION_SERIAL, QStringLiteral("pty"), apnReply().left(20));
    emit manager.sigDataCome(CONNECTION_SERIAL, QStringLiteral("pty"), apnReply().mid(20) + damaged(nodeHeartbeat()));
    // Losing the connection flushes the held damaged frame; without this signal the third packet
    // would not appear.
    emit manager.sigConnectionGone(CONNECTION_SERIAL, QStringLiteral("pty"));

    QCOMPARE(packets.size(), 3);
    QCOMPARE(packets.at(0).bytes, relayed);
    QCOMPARE(packets.at(0).flow, CapturedFrame::Sent);
    QCOMPARE(packets.at(0).comment, QStringLiteral("node 0A1B2C through station 1234"));
    // Only the first 8 bytes of the reply are kept, with the full length recorded, so the password
    // text is never captured.
    QCOMPARE(packets.at(1).bytes, apnReply().left(8));
    QCOMPARE(packets.at(1).length, apnReply().size());
    QVERIFY(!packets.at(1).bytes.contains("secret"));
    QCOMPARE(packets.at(1).flow, CapturedFrame::Received);
    QCOMPARE(packets.at(2).bytes, damaged(nodeHeartbeat()));
    QCOMPARE(packets.at(2).passage.key, QStringLiteral("pty"));
    QCOMPARE(packets.at(2).passage.connection, std::optional<ConnectionType>(CONNECTION_SERIAL));
}

void TestCapture::decoderFlagsWhatIsNoFrame()
{
    CaptureDecoder decoder;
    // Every frame decoded here is received on serial "pty" at time 0.
    const auto at = [](const QByteArray &bytes) {
        return packet(bytes, CapturedFrame::Received, CONNECTION_SERIAL, QStringLiteral("pty"), 0);
    };
    // The damage message quotes the XOR value produced by the 0x5A flip and ends with the frame's
    // bytes as text.
    QCOMPARE(decoder.render(at(damaged(nodeHeartbeat())), false),
             QStringLiteral("!! damaged frame: the check byte is wrong (the bytes XOR to 5A, not 00): ")
                 + Helper::byteArray2Text(damaged(nodeHeartbeat())).trimmed());
    QCOMPARE(decoder.damage(at(QByteArray::fromHex("00ff13"))), QStringLiteral("3 bytes that belong to no frame"));
    const QJsonObject object = decoder.toJson(at(damaged(nodeHeartbeat())));
    QVERIFY(object.value(QStringLiteral("damaged")).toString().startsWith(QStringLiteral("damaged frame")));
    // A damaged frame's JSON carries a damage note and no device object.
    QVERIFY(!object.contains(QStringLiteral("device")));

    CapturedFrame hidden = at(apnReply().left(8));
    hidden.length = apnReply().size();
    // A frame kept short with its full length is not damage: the decoder still names the station
    // and the code from its header.
    QCOMPARE(decoder.damage(hidden), QString());
    QVERIFY2(decoder.render(hidden, false).startsWith(QStringLiteral("<- 基站1234 [52]<读取基站>")),
             qPrintable(decoder.render(hidden, false)));
    // The JSON hex of the 8 kept bytes equals FrameReader::hexText of the whole reply with its
    // second argument true, so the decoder builds that form without the dropped bytes.
    QCOMPARE(decoder.toJson(hidden).value(QStringLiteral("hex")).toString(),
             FrameReader::hexText(apnReply(), true));
    // Cut short where no header tells the frame: flagged, not guessed.
    CapturedFrame cut = at(nodeHeartbeat().left(8));
    cut.length = nodeHeartbeat().size();
    // A heartbeat kept short in the same way is flagged as cut short, unlike the APN reply.
    QVERIFY(decoder.damage(cut).startsWith(QStringLiteral("a frame cut short")));
}

// A service's capture: new files as each fills, the oldest removed, and
// nothing else in the directory touched.
void TestCapture::rollingCaptureKeepsItsBound()
{
    const QString path = dir.filePath(QStringLiteral("rolling/deeper"));
    QVERIFY(QDir().mkpath(path));
    // A file of another name in the directory, but matching the .pcapng suffix, must survive the
    // rotation.
    writeFile(path + QStringLiteral("/notes.pcapng"), "kept");
    // With these arguments at most 3 capture files are kept, each below 300 + 200 bytes, as
    // checked below.
    RollingCapture capture(path, 300, 3);
    QVERIFY2(capture.start(), qPrintable(capture.errorString()));
    constexpr int FRAMES = 40;
    for (int i = 0; i < FRAMES; ++i)
        QVERIFY(capture.write(packet(nodeHeartbeat(), CapturedFrame::Received, CONNECTION_TCP_SERVER,
                                     QStringLiteral("127.0.0.1:4000"), i)));
    // The files are listed by name, and their frames read in that order must run without a gap, so
    // name order is write order.
    const QStringList files = QDir(path).entryList({QStringLiteral("parklink-*.pcapng")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 3);
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/notes.pcapng")));
    QList<qint64> times;
    for (const QString &name : files) {
        CaptureReader reader;
        QVERIFY2(reader.read(path + QLatin1Char('/') + name), qPrintable(reader.errorString()));
        QVERIFY(QFileInfo(path + QLatin1Char('/') + name).size() < 300 + 200);
        for (const CapturedFrame &frame : reader.frames())
            times << frame.passage.time.toMSecsSinceEpoch();
    }
    // The newest frames, in order, up to the last one written.
    QCOMPARE(times.last(), qint64(FRAMES - 1));
    for (int i = 1; i < times.size(); ++i)
        QCOMPARE(times.at(i), times.at(i - 1) + 1);

    // A path below a regular file cannot be created, so start fails with an error.
    RollingCapture blocked(path + QStringLiteral("/notes.pcapng/below"), 300, 3);
    QVERIFY(!blocked.start());
    QVERIFY(!blocked.errorString().isEmpty());
}

// The gateway's capture: the stations that dial in, each on its own
// interface, their reports and the gateway's answers.
void TestCapture::gatewayCapturesItsStations()
{
    // A broker on a free port for the gateway's MQTT side; stations reach the gateway on a second
    // free port.
    Broker broker(connFreeTcpPort());
    QVERIFY(broker.start());
    const quint16 stationPort = connFreeTcpPort();
    const QString captures = dir.filePath(QStringLiteral("gateway"));
    Program gateway;
    // A capture limit of 1 MB is far more than a 2-second session fills, so exactly one capture
    // file is expected.
    gateway.start(GATEWAY, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort), QStringLiteral("--mqtt"),
                            QStringLiteral("127.0.0.1:%1").arg(broker.port), QStringLiteral("--name"), QStringLiteral("captest"),
                            QStringLiteral("--capture"), captures, QStringLiteral("--capture-mb"), QStringLiteral("1"),
                            QStringLiteral("--state-dir"), dir.filePath(QStringLiteral("gateway-state"))});
    QVERIFY(waitForPort(stationPort));
    Program sim;
    sim.start(SIM, {QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(stationPort), QStringLiteral("-q"),
                    QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"), QStringLiteral("0A1B2C@1234"),
                    QStringLiteral("--report-period"), QStringLiteral("300"), QStringLiteral("--node-heartbeat"),
                    QStringLiteral("300"), QStringLiteral("--exit-after"), QStringLiteral("2000")});
    // The simulator exits on its own after its run time; the gateway is then stopped and must exit
    // with 0.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.running(), 30000);
    QCOMPARE(gateway.stop(), 0);

    const QStringList files = QDir(captures).entryList({QStringLiteral("parklink-*.pcapng")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 1);
    CaptureReader reader;
    QVERIFY2(reader.read(QDir(captures).filePath(files.first())), qPrintable(reader.errorString()));
    QSet<unsigned char> received;
    int sent = 0;
    bool relayed = false;
    for (const CapturedFrame &frame : reader.frames()) {
        // Every frame is on the gateway's TCP server and keyed by the station's local address and
        // port.
        QCOMPARE(frame.passage.connection, std::optional<ConnectionType>(CONNECTION_TCP_SERVER));
        QVERIFY(frame.passage.key.startsWith(QLatin1String("127.0.0.1:")));
        if (frame.flow == CapturedFrame::Received)
            received << static_cast<unsigned char>(frame.bytes.at(5));
        sent += frame.flow == CapturedFrame::Sent ? 1 : 0;
        relayed = relayed || frame.comment == QLatin1String("node 0A1B2C through station 1234");
    }
    QVERIFY(received.contains(0x10));   // the registration
    QVERIFY(received.contains(0x12));   // a heartbeat
    QVERIFY(sent > 0);
    QVERIFY(relayed);
}

// A capture of the command line: every frame both ways, with the
// connection, read back by decode --file as the monitor printed it.
void TestCapture::commandLineCaptureReadsBack()
{
    const QString path = dir.filePath(QStringLiteral("monitor.pcapng"));
    // The built-in simulator with --json prints each of the 4 frames as a JSON line while --pcap
    // writes the same traffic to the file.
    const Run monitor = runProgram(CLI, {QStringLiteral("--sim"), QStringLiteral("--json"), QStringLiteral("monitor"),
                                         QStringLiteral("--frames"), QStringLiteral("4"), QStringLiteral("--pcap"), path});
    QCOMPARE(monitor.exitCode, 0);
    const Run decode = runProgram(CLI, {QStringLiteral("--json"), QStringLiteral("decode"), QStringLiteral("--file"), path});
    QCOMPARE(decode.exitCode, 0);
    const QList<QJsonObject> shown = jsonLines(monitor.out);
    const QList<QJsonObject> read = jsonLines(decode.out);
    QCOMPARE(shown.size(), 4);
    // The capture may hold more frames than the 4 printed, so only the count of at least 4 and
    // each shown frame's hex are checked.
    QVERIFY2(read.size() >= shown.size(), decode.out.constData());
    // The monitor groups the frames of one block by device kind; the
    // capture keeps the order they came in.
    QStringList shownHex;
    QStringList readHex;
    for (const QJsonObject &object : shown)
        shownHex << object.value(QStringLiteral("hex")).toString();
    for (const QJsonObject &object : read) {
        readHex << object.value(QStringLiteral("hex")).toString();
        // Every frame read back must name the serial connection the built-in simulator uses.
        QCOMPARE(object.value(QStringLiteral("connection")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("serial"));
    }
    for (const QString &hex : shownHex)
        QVERIFY2(readHex.contains(hex), qPrintable(hex));

    const Run text = runProgram(CLI, {QStringLiteral("decode"), QStringLiteral("--file"), path});
    QCOMPARE(text.exitCode, 0);
    // Text output starts each line with a time to milliseconds and an arrow for received frames.
    QVERIFY2(QString::fromUtf8(text.out).contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} <- "),
                                                                     QRegularExpression::MultilineOption)),
             text.out.constData());

    // Each of these misuses must end with exit code 64: a missing file, an extra argument after
    // --file, and a capture path in a directory that does not exist.
    QCOMPARE(runProgram(CLI, {QStringLiteral("decode"), QStringLiteral("--file"), dir.filePath(QStringLiteral("none"))}).exitCode, 64);
    QCOMPARE(runProgram(CLI, {QStringLiteral("decode"), QStringLiteral("--file"), path, QStringLiteral("AB")}).exitCode, 64);
    QCOMPARE(runProgram(CLI, {QStringLiteral("monitor"), QStringLiteral("--pcap"), dir.filePath(QStringLiteral("no/dir/x.pcapng"))}).exitCode, 64);
}

// The dissector keeps its own table of the function codes' names.
void TestCapture::dissectorNamesEveryCodeAsTheLibrary()
{
    QFile file(DISSECTOR);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll());
    QHash<int, QString> names;
    // Matches table lines of exactly four spaces, an uppercase two-digit hex code, and a quoted
    // name followed by a comma.
    const QRegularExpression entry(QStringLiteral("^    \\[0x([0-9A-F]{2})\\] = \"([^\"]*)\",$"),
                                   QRegularExpression::MultilineOption);
    for (auto match = entry.globalMatch(source); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        names.insert(found.captured(1).toInt(nullptr, 16), found.captured(2));
    }
    const QRegularExpression unknown(QStringLiteral("^local UNKNOWN_CODE = \"([^\"]*)\"$"), QRegularExpression::MultilineOption);
    // The dissector's name for codes not in its table.
    const QString unknownName = unknown.match(source).captured(1);
    QVERIFY(!names.isEmpty());
    // All 256 codes are compared, so a code missing from the table must carry the library's
    // unknown name.
    for (int code = 0; code < 256; ++code)
        QCOMPARE(names.value(code, unknownName), ProtocolParser::parseFunctionCode(static_cast<unsigned char>(code)));
}

void TestCapture::wiresharkReadsASession_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("command");

    // An empty simulator list makes the command line use its built-in simulator.
    QTest::newRow("station, relayed and direct nodes, an upgrade") << QStringList() << QStringList{"demo"};
    QTest::newRow("DTU") << QStringList() << QStringList{"read", "dtu", "112233"};
    QTest::newRow("station reports over a cable")
        << QStringList{"--station", "1234", "--wired", "--report-period", "200"}
        << QStringList{"--wired", "monitor", "--seconds", "2"};
    // --password is last and has no value, so it comes from the PARKLINK_APN_PASSWORD variable set
    // before the run.
    QTest::newRow("APN password left out")
        << QStringList() << QStringList{"set-apn", "1234", "--enable", "--name", "cmnet", "--password"};
    // A seeded simulator so the corrupted frames are the same on every run.
    QTest::newRow("damaged frames on a noisy line")
        << QStringList{"--node", "0D0E0F", "--parking", "0D0E0F=occupied@100,free@600", "--node-heartbeat", "150",
                       "--corrupt", "0.4", "--seed", "5"}
        << QStringList{"monitor", "--seconds", "3"};
}

// A real session written by the command line, read by tshark with the
// dissector and by decode --file: the same fields, frame by frame.
void TestCapture::wiresharkReadsASession()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, command);
    const QString path = dir.filePath(QStringLiteral("session.pcapng"));
    QStringList connection{QStringLiteral("--sim")};
    QProcess sim;
    if (!simulator.isEmpty()) {
        // An external simulator is given a pseudo-terminal and a time limit of its own, and is
        // killed once the session ends.
        sim.start(SIM, simulator + QStringList{QStringLiteral("--pty"), QStringLiteral("--exit-after"), QStringLiteral("60000")});
        const QString pty = simulatorPty(sim);
        QVERIFY2(!pty.isEmpty(), sim.readAllStandardError().constData());
        connection = QStringList{QStringLiteral("--serial"), pty};
    }
    // The variable stays set for the rest of the process, so later rows inherit it as well.
    qputenv("PARKLINK_APN_PASSWORD", APN_PASSWORD);
    const Run session = runProgram(CLI, connection + QStringList{QStringLiteral("--pcap"), path} + command);
    if (sim.state() != QProcess::NotRunning) {
        sim.kill();
        sim.waitForFinished();
    }
    QVERIFY2(session.exitCode == 0, qPrintable(session.err));

    // tshark loads the dissector as a Lua script and prints every packet as JSON for comparison.
    const Run tshark = runProgram(QStringLiteral("tshark"), {QStringLiteral("-X"), QStringLiteral("lua_script:") + DISSECTOR,
                                                            QStringLiteral("-r"), path, QStringLiteral("-T"), QStringLiteral("json")});
    QVERIFY2(tshark.exitCode == 0, qPrintable(QStringLiteral("tshark (from make deps): ") + tshark.err));
    const QJsonArray packets = QJsonDocument::fromJson(tshark.out).array();
    const Run decode = runProgram(CLI, {QStringLiteral("--json"), QStringLiteral("decode"), QStringLiteral("--file"), path});
    QCOMPARE(decode.exitCode, 0);
    const QList<QJsonObject> frames = jsonLines(decode.out);
    // Packets and decoded frames are paired by index, so both must list the same number in the
    // same order.
    QCOMPARE(packets.size(), frames.size());
    QVERIFY(frames.size() >= 2);
    int damagedFrames = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const QJsonObject layers = packets.at(i).toObject().value(QStringLiteral("_source")).toObject()
                                       .value(QStringLiteral("layers")).toObject();
        // Only the parklink layer is flattened; the other layers tshark adds are ignored.
        const QJsonObject fields = dissectedFields(layers.value(QStringLiteral("parklink")).toObject());
        const QStringList found = differences(frames.at(i), fields);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("packet %1: %2\n%3").arg(i + 1).arg(found.join(QStringLiteral("; ")),
                 QString::fromUtf8(QJsonDocument(frames.at(i)).toJson()))));
        damagedFrames += frames.at(i).contains(QStringLiteral("damaged")) ? 1 : 0;
    }
    // The data tag picks the row-specific checks: a noisy line must give at least one damaged
    // frame.
    if (QByteArray(QTest::currentDataTag()).startsWith("damaged"))
        QVERIFY(damagedFrames > 0);
    if (QByteArray(QTest::currentDataTag()).startsWith("APN")) {
        // The password must not appear anywhere in the capture's bytes, and decode must say that
        // bytes were hidden.
        QVERIFY(!readAll(path).contains(APN_PASSWORD));
        QVERIFY(decode.out.contains("bytes hidden: they may hold the APN password"));
    }
}

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
