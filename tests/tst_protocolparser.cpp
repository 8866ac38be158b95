/*
 * Exercises ProtocolParser end to end: building frames for each device kind, cutting whole frames
 * out of a byte stream that arrives in pieces, dropping noise and damaged frames, the XOR and CRC
 * helpers, function code labels, and flush(). Parse keeps state between calls: bytes it cannot yet
 * complete stay pending and are joined to the next call, so several tests feed one frame across
 * calls and check that nothing comes back early. deviceFrame builds frames with the
 * reply-direction header, the one a parser of that kind looks for, and the whole frame XORs to
 * zero. Most cases change a few bytes of such a frame and leave the rest as built.
 */
#include <QtTest>

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/protocolparser.h"
#include "connrecorder.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A command as the application sends it; the hex text becomes the payload bytes.
FrameStruct request(DeviceType type, const char *id, unsigned char code, const char *data)
{
    FrameStruct frame;
    frame.type = type;
    frame.id = QString::fromLatin1(id);
    frame.code = code;
    frame.data = hex(data);
    return frame;
}

// A frame as a device sends it: the reply header with a valid check byte.
QByteArray deviceFrame(DeviceType type, const char *id, unsigned char code, const QByteArray &data)
{
    FrameStruct frame;
    frame.type = type;
    frame.id = QString::fromLatin1(id);
    frame.code = code;
    frame.data = data;
    return FrameFormat::buildFrame(frame, DIRECTION_FROM_DEVICE);
}

} // namespace

class TestProtocolParser : public QObject
{
    Q_OBJECT
private slots:
    void buildFrame_data();
    void buildFrame();
    void buildFrameRejectsUnknownType();
    void buildFrameLengthByteWraps();

    void parseRecord_data();
    void parseRecord();
    void parseTwoFramesAndAHalf();
    void parseSplitFrame_data();
    void parseSplitFrame();
    void parseDropsNoise();
    void parseNoiseShrinksToLastByte();
    void parseSkipsCorruptedFrame();
    void parseLongLayoutNeedsZeroLengthHigh();
    void parseIgnoresOtherHeaders();
    void parseUnknownTypeKeepsLastByte();
    void parseEveryReturnedFrameIsValid();
    void flushGivesUpDamagedFrame_data();
    void flushGivesUpDamagedFrame();

    void xorAndCrc_data();
    void xorAndCrc();
    void functionCodes_data();
    void functionCodes();
};

void TestProtocolParser::buildFrame_data()
{
    QTest::addColumn<FrameStruct>("frame");
    QTest::addColumn<QByteArray>("bytes");
    // The node read uses the short layout, with one length byte 05 then one more byte before the
    // data. The station and DTU reads use the long layout, with a two-byte length 0005.
    QTest::newRow("node read") << request(DEVICE_NODE, "0A1B2C", 0xF2, "0000000074")
                               << hex("AAAA0A1B2CF205BE0000000074");
    QTest::newRow("station read") << request(DEVICE_STATION, "1234", 0x52, "0000000074")
                                  << hex("ABAB001234520005050000000074");
    QTest::newRow("dtu read") << request(DEVICE_DTU, "0A1B2C", 0xD2, "000000001E")
                              << hex("ADAD0A1B2CD20005F4000000001E");
    // With no data, the long frame is the 9-byte header alone, with length 0000.
    QTest::newRow("station no data") << request(DEVICE_STATION, "1234", 0x52, "")
                                     << hex("ABAB00123452000074");
}

void TestProtocolParser::buildFrame()
{
    QFETCH(FrameStruct, frame);
    QFETCH(QByteArray, bytes);
    const QByteArray built = ProtocolParser::buildFrame(frame);
    QCOMPARE(built.toHex(' '), bytes.toHex(' '));
    // Every built frame XORs to zero over all its bytes.
    QCOMPARE(Helper::xorCheck(built), static_cast<unsigned char>(0));
}

void TestProtocolParser::buildFrameRejectsUnknownType()
{
    FrameStruct frame = request(DEVICE_NODE, "0A1B2C", 0xF2, "00");
    frame.type = static_cast<DeviceType>(0);
    // Kind 0 has no header byte, so nothing is built.
    QVERIFY(ProtocolParser::buildFrame(frame).isEmpty());
}

void TestProtocolParser::buildFrameLengthByteWraps()
{
    FrameStruct frame = request(DEVICE_STATION, "1234", 0x53, "");
    frame.data = QByteArray(300, char(0x11));
    const QByteArray built = ProtocolParser::buildFrame(frame);
    // All 300 data bytes are kept, so the frame is 9 + 300 bytes long.
    QCOMPARE(built.size(), 9 + 300);
    // 300 is 0x12C, and the byte at offset 7 holds only its low 8 bits, 0x2C.
    QCOMPARE(static_cast<unsigned char>(built.at(7)), static_cast<unsigned char>(0x2C));
    // The XOR still balances even though the length field cannot hold the full count.
    QCOMPARE(Helper::xorCheck(built), static_cast<unsigned char>(0));
}

void TestProtocolParser::parseRecord_data()
{
    QTest::addColumn<int>("parserType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("longFormat");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");

    const QByteArray payload = hex("0102");
    // In every row the reported type is the parser's kind, while longFormat follows the function
    // code and not the header bytes.
    QTest::newRow("station long") << int(DEVICE_STATION) << deviceFrame(DEVICE_STATION, "1234", 0x12, payload)
                                  << true << "1234" << 0x12 << payload;
    // A node frame passed on by a station keeps its 3-byte ID.
    QByteArray relayed = deviceFrame(DEVICE_NODE, "0A1B2C", 0xF2, payload);
    // The node frame's 0xAB header is replaced by 0xAA, which a station parser accepts. The XOR
    // still holds because 0xAB ^ 0xAA is 0x01 at both bytes, and the two changes cancel.
    relayed[0] = relayed[1] = char(0xAA);
    QTest::newRow("station parser, short code") << int(DEVICE_STATION) << relayed << false << "0A1B2C" << 0xF2 << payload;
    QTest::newRow("node short") << int(DEVICE_NODE) << deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, payload)
                                << false << "0A1B2C" << 0xA2 << payload;
    QByteArray nodeLong = deviceFrame(DEVICE_DTU, "0A1B2C", 0x52, payload);
    // The reverse case: a DTU-built long frame with code 0x52 gets the 0xAB header, so the node
    // parser must take the long layout from the code. 0xAD ^ 0xAB is 0x06 at both bytes, so the
    // XOR still holds.
    nodeLong[0] = nodeLong[1] = char(0xAB);
    QTest::newRow("node parser, long code") << int(DEVICE_NODE) << nodeLong << true << "0A1B2C" << 0x52 << payload;
    QTest::newRow("dtu long") << int(DEVICE_DTU) << deviceFrame(DEVICE_DTU, "112233", 0xD2, payload)
                              << true << "112233" << 0xD2 << payload;
    // A frame with no data must still parse, with an empty payload.
    QTest::newRow("empty data") << int(DEVICE_DTU) << deviceFrame(DEVICE_DTU, "112233", 0xD4, QByteArray())
                                << true << "112233" << 0xD4 << QByteArray();
}

void TestProtocolParser::parseRecord()
{
    QFETCH(int, parserType);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, longFormat);
    QFETCH(QString, id);
    QFETCH(int, code);
    QFETCH(QByteArray, data);

    ProtocolParser parser(static_cast<DeviceType>(parserType));
    const QList<FrameStruct> frames = parser.Parse(bytes);
    QCOMPARE(frames.size(), 1);
    const FrameStruct &frame = frames.first();
    QCOMPARE(int(frame.type), parserType);
    QCOMPARE(frame.longFormat, longFormat);
    QCOMPARE(frame.id, id);
    QCOMPARE(int(frame.code), code);
    // frame keeps the exact raw bytes, header and check included.
    QCOMPARE(frame.frame, bytes);
    QCOMPARE(frame.data, data);
}

void TestProtocolParser::parseTwoFramesAndAHalf()
{
    const QByteArray first = deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, hex("01020304"));
    const QByteArray second = deviceFrame(DEVICE_NODE, "0D0E0F", 0x81, hex("05"));
    const QByteArray third = deviceFrame(DEVICE_NODE, "0A1B2C", 0xF2, hex("0000000074"));
    ProtocolParser parser(DEVICE_NODE);

    // The third frame is cut after 6 bytes; the two whole frames come out at once and the piece
    // stays pending.
    QList<FrameStruct> frames = parser.Parse(first + second + third.left(6));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).frame, first);
    QCOMPARE(frames.at(1).frame, second);

    // The rest of the third frame joins the pending bytes and completes it.
    frames = parser.Parse(third.mid(6));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).frame, third);
}

void TestProtocolParser::parseSplitFrame_data()
{
    QTest::addColumn<int>("split");
    QTest::addColumn<int>("parserType");
    // Splits after 1, 5 and 7 bytes fall inside the header pair, the ID and code, and the length
    // area, for both the short node layout and the long station layout.
    for (int split : {1, 5, 7}) {
        QTest::addRow("node after %d", split) << split << int(DEVICE_NODE);
        QTest::addRow("station after %d", split) << split << int(DEVICE_STATION);
    }
}

void TestProtocolParser::parseSplitFrame()
{
    QFETCH(int, split);
    QFETCH(int, parserType);
    const auto type = static_cast<DeviceType>(parserType);
    const QByteArray bytes = type == DEVICE_NODE
        ? deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, hex("0102"))
        : deviceFrame(DEVICE_STATION, "1234", 0x12, hex("0102"));
    ProtocolParser parser(type);
    QVERIFY(parser.Parse(bytes.left(split)).isEmpty());
    // All but the last byte arrive in a second call and still give nothing, so the parser must not
    // return a frame that is one byte short.
    QVERIFY(parser.Parse(bytes.mid(split, bytes.size() - split - 1)).isEmpty());
    const QList<FrameStruct> frames = parser.Parse(bytes.right(1));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().frame, bytes);
}

void TestProtocolParser::parseDropsNoise()
{
    const QByteArray bytes = deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, hex("0102"));
    ProtocolParser parser(DEVICE_NODE);
    // The noise ends in 0xAB and the frame begins with 0xAB 0xAB, so three header bytes sit in a
    // row. The parser has to try again one byte later to find the real frame.
    const QList<FrameStruct> frames = parser.Parse(hex("1234AB") + bytes);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().frame, bytes);
}

void TestProtocolParser::parseNoiseShrinksToLastByte()
{
    // Noise ending in a lone header byte: it may begin the next frame.
    const QByteArray bytes = deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, hex("0102"));
    ProtocolParser parser(DEVICE_NODE);
    // Everything but the trailing 0xAB is thrown away, and that byte stays pending.
    QVERIFY(parser.Parse(hex("0102030405060708090AAB")).isEmpty());
    // The frame's first byte is left out here, so the frame parses only if the kept 0xAB takes its
    // place.
    const QList<FrameStruct> frames = parser.Parse(bytes.mid(1));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().frame, bytes);
}

void TestProtocolParser::parseSkipsCorruptedFrame()
{
    QByteArray broken = deviceFrame(DEVICE_STATION, "1234", 0x12, hex("01020304"));
    // Offset 10 is in the data of the long station frame, and flipping bit 6 there breaks the XOR
    // check.
    broken[10] = char(broken.at(10) ^ 0x40);
    const QByteArray good = deviceFrame(DEVICE_STATION, "1234", 0x10, hex("0506"));
    ProtocolParser parser(DEVICE_STATION);
    const QList<FrameStruct> frames = parser.Parse(broken + good);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().frame, good);
}

void TestProtocolParser::parseLongLayoutNeedsZeroLengthHigh()
{
    QByteArray bad = deviceFrame(DEVICE_STATION, "1234", 0x12, hex("01"));
    // Offset 6 is the high length byte of the long layout; it was 0 and is now 1.
    bad[6] = char(0x01);
    // Both changes flip bit 0, so the frame's XOR stays the same and only the rule that the high
    // length byte is zero can reject it.
    bad[8] = char(bad.at(8) ^ 0x01); // keep the XOR at zero
    const QByteArray good = deviceFrame(DEVICE_STATION, "1234", 0x12, hex("02"));
    ProtocolParser parser(DEVICE_STATION);
    const QList<FrameStruct> frames = parser.Parse(bad + good);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().frame, good);
}

void TestProtocolParser::parseIgnoresOtherHeaders()
{
    const QByteArray stationFrame = deviceFrame(DEVICE_STATION, "1234", 0x12, hex("01"));
    ProtocolParser nodeParser(DEVICE_NODE);
    ProtocolParser stationParser(DEVICE_STATION);
    // A station reply starts with 0xAA 0xAA, which a node parser does not take as the start of a
    // frame.
    QVERIFY(nodeParser.Parse(stationFrame).isEmpty());
    QCOMPARE(stationParser.Parse(stationFrame).size(), 1);
}

void TestProtocolParser::parseUnknownTypeKeepsLastByte()
{
    // Kind 0 has no header byte, so no input matches, not even a whole valid node frame fed after
    // 64 zero bytes.
    ProtocolParser parser(static_cast<DeviceType>(0));
    const QByteArray zeros(64, char(0));
    QVERIFY(parser.Parse(zeros).isEmpty());
    QVERIFY(parser.Parse(deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, hex("01"))).isEmpty());
}

void TestProtocolParser::parseEveryReturnedFrameIsValid()
{
    // Random traffic with real frames sprinkled in, cut at random points:
    // every frame returned is whole, checked and found in the input.
    QRandomGenerator random(12345);
    QByteArray stream;
    for (int i = 0; i < 400; ++i) {
        // About one item in three is a real frame; codes 0x80 to 0xAF keep every one in the short
        // layout.
        if (random.bounded(3) == 0) {
            QByteArray data(random.bounded(40), Qt::Uninitialized);
            for (char &byte : data)
                byte = char(random.bounded(256));
            stream += deviceFrame(DEVICE_NODE, "0A1B2C", quint8(0x80 + random.bounded(0x30)), data);
        } else {
            // Each noise item starts with the node header pair, so it looks like the start of a
            // frame and must be rejected by the later checks.
            const char noise[] = {char(0xAB), char(0xAB), char(random.bounded(256)), char(random.bounded(256))};
            stream += QByteArray(noise, int(sizeof noise));
        }
    }
    ProtocolParser parser(DEVICE_NODE);
    int offset = 0;
    int found = 0;
    while (offset < stream.size()) {
        // Chunks of 1 to 50 bytes cut frames at any point.
        const int chunk = 1 + random.bounded(50);
        for (const FrameStruct &frame : parser.Parse(stream.mid(offset, chunk))) {
            QCOMPARE(Helper::xorCheck(frame.frame), static_cast<unsigned char>(0));
            QVERIFY(frame.frame.startsWith(hex("ABAB")));
            // A returned frame must appear unchanged in the stream, so a frame pieced together
            // from noise and real bytes fails here.
            QVERIFY(stream.contains(frame.frame));
            ++found;
        }
        offset += chunk;
    }
    // At least one real frame has to come through; otherwise a parser that returns nothing would
    // pass.
    QVERIFY(found > 0);
}

void TestProtocolParser::xorAndCrc_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("xorValue");
    QTest::addColumn<QByteArray>("crc");
    // An empty input gives XOR 0 and CRC 0000; the CRC is compared as two bytes in the order
    // shown.
    QTest::newRow("empty") << QByteArray() << 0 << hex("0000");
    QTest::newRow("123456789") << QByteArray("123456789") << 0x31 << hex("31C3");
    QTest::newRow("abc") << QByteArray("abc") << 0x60 << hex("9DD6");
}

void TestProtocolParser::xorAndCrc()
{
    QFETCH(QByteArray, input);
    QFETCH(int, xorValue);
    QFETCH(QByteArray, crc);
    QCOMPARE(int(Helper::xorCheck(input)), xorValue);
    QCOMPARE(Helper::crcCheck(input).toHex(), crc.toHex());
}

void TestProtocolParser::functionCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("label");
    const QString unknown = QStringLiteral("未知功能（请升级固件）");
    // Each row pairs a code with its exact label. Some labels end in the same bracketed suffix as
    // the unknown label, but they are still separate, known entries.
    const struct { int code; const char *label; } rows[] = {
        {0x10, "基站注册"}, {0x11, "基站校时"}, {0x12, "基站心跳"}, {0x52, "读取基站"},
        {0x53, "写入基站"}, {0x5A, "基站升级功能固件"}, {0x5B, "基站升级启动固件"},
        {0x5C, "向基站传输节点功能固件"}, {0x5D, "向基站传输节点启动固件"}, {0x60, "基站转发数据"},
        {0x68, "基站延时下发命令"}, {0x69, "基站直接下发命令"},
        {0x80, "停车状态/节点休眠（请升级固件）"}, {0x81, "静态停车"},
        {0x82, "纠正停车信息（请升级固件）"}, {0x83, "节点唤醒（请升级固件）"},
        {0x90, "过车时长（请升级固件）"}, {0x91, "定时过车数量"},
        {0x92, "模拟线圈上报数据（请升级固件）"}, {0x93, "上报动态（请升级固件）"},
        {0x94, "空闲过车数量（请升级固件）"}, {0x95, "过车详情"}, {0x96, "过车详情(带延时)"},
        {0xA0, "登录基站/节点基础信息/删除节点（请升级固件）"}, {0xA1, "节点校时/心跳"},
        {0xA2, "节点上报心跳"}, {0xA3, "节点调试信息"}, {0xA4, "节点上报数据"},
        {0xA5, "失联节点（请升级固件）"}, {0xA8, "节点登录基站"}, {0xD2, "读取基站"},
        {0xD3, "写入基站（请升级固件）"}, {0xD4, "重启基站（请升级固件）"},
        {0xD6, "基站固件传输（请升级固件）"}, {0xD7, "通知基站升级（请升级固件）"},
        {0xD8, "读取节点状态（请升级固件）"}, {0xD9, "写入节点状态（请升级固件）"},
        {0xF0, "配置节点（请升级固件）"}, {0xF2, "读取节点"}, {0xF3, "写入节点"},
        {0xF6, "传输节点功能固件（请升级固件）"}, {0xF7, "通知节点升级功能固件（请升级固件）"},
        {0xFA, "节点功能固件传输"}, {0xFB, "节点启动固件传输"}, {0xFD, "服务器转发"},
        {0xFE, "传输节点启动固件（请升级固件）"}, {0xFF, "订阅数据"},
    };
    // Any change in the table's size fails here before a single label is compared.
    QCOMPARE(int(sizeof rows / sizeof rows[0]), 47);
    for (const auto &row : rows)
        QTest::addRow("%02X", row.code) << row.code << QString::fromUtf8(row.label);
    // Codes next to known ones, such as 0xDA after 0xD9 and 0xFC before 0xFD, fall back to the
    // unknown label.
    for (int code : {0x00, 0x0F, 0x13, 0x54, 0xDA, 0xFC})
        QTest::addRow("unknown %02X", code) << code << unknown;
}

void TestProtocolParser::functionCodes()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QCOMPARE(ProtocolParser::parseFunctionCode(static_cast<unsigned char>(code)), label);
}

QTEST_GUILESS_MAIN(TestProtocolParser)
#include "tst_protocolparser.moc"

void TestProtocolParser::flushGivesUpDamagedFrame_data()
{
    QTest::addColumn<int>("parserType");
    QTest::addColumn<QByteArray>("stream");
    // The frames behind the damaged one, one after the other.
    QTest::addColumn<QByteArray>("behind");

    const QByteArray request = deviceFrame(DEVICE_STATION, "1234", 0x30, hex("0000000A"));
    const QByteArray heartbeat = deviceFrame(DEVICE_STATION, "1234", 0x12, hex("05"));
    // The rows expect connDamagedLength's result to make the parser hold back the whole stream
    // until flush().
    const QByteArray damaged = connDamagedLength(request, 0xF0);
    QTest::newRow("long length, two frames behind")
        << int(DEVICE_STATION) << damaged + request + heartbeat << request + heartbeat;
    const QByteArray node = deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, hex("0102"));
    // The last seven bytes are an incomplete node frame, so flush drops them and frees only the
    // whole node frame.
    QTest::newRow("short length, a half frame at the end")
        << int(DEVICE_NODE) << connDamagedLength(node, 0xFF) + node + node.left(7) << node;
    // With two damaged frames in a row, flush frees only the request that follows them.
    QTest::newRow("two damaged frames in a row")
        << int(DEVICE_STATION) << damaged + connDamagedLength(heartbeat, 0x80) + request << request;
    // With nothing valid behind the damaged frame, flush returns nothing but still clears the
    // pending bytes.
    QTest::newRow("only a partial frame") << int(DEVICE_STATION) << damaged << QByteArray();
    // A header pair and one ID byte alone also stay pending until flush.
    QTest::newRow("header pair alone") << int(DEVICE_NODE) << hex("ABAB0A") << QByteArray();
}

void TestProtocolParser::flushGivesUpDamagedFrame()
{
    QFETCH(int, parserType);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, behind);

    ProtocolParser parser(static_cast<DeviceType>(parserType));
    // Held back behind the damaged frame, whatever follows.
    QVERIFY(parser.Parse(stream).isEmpty());
    // In every row the bytes are held pending even though nothing was returned.
    QVERIFY(!parser.getPending().isEmpty());
    QByteArray freed;
    // flush() hands back the valid frames behind the damaged one, in stream order, and their
    // concatenation must equal behind exactly.
    for (const FrameStruct &frame : parser.flush())
        freed += frame.frame;
    QCOMPARE(freed.toHex(' '), behind.toHex(' '));
    QVERIFY(parser.getPending().isEmpty());

    // Nothing is left over to spoil the next frame.
    const QByteArray next = parserType == DEVICE_NODE ? deviceFrame(DEVICE_NODE, "0D0E0F", 0x81, hex("07"))
                                                      : deviceFrame(DEVICE_STATION, "5678", 0x10, hex("07"));
    // value(0) gives an empty FrameStruct when nothing is returned, so a parser that dropped or
    // spoiled the fresh frame fails the compare and does not crash.
    QCOMPARE(parser.Parse(next).value(0).frame, next);
}
