/*
 * Pins down the fixed facts of the wire format: which header byte belongs to which device kind and
 * direction, how wide the device ID is and where it sits, which function codes use the short
 * header, how frames are built and how bounded byte reads behave, and how a station wraps node
 * frames in both directions. FrameFormat's tables are checked one question at a time. buildFrame,
 * ProtocolParser and Relay are checked against whole frames written as hex, so a change to any one
 * table shows up here as a byte-level mismatch.
 */
#include <QtTest>

#include "core/common/helper.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A node read command and the same command as a station relays it; relayedCommandWrapsTheNodeFrame
// ties the two together.
const char NODE_READ[] = "AAAA0A1B2CF205BE0000000074";
const char RELAYED_READ[] = "ABAB00123468000C42000A1B2CF205BE0000000074";
// A heartbeat as node 0D0E0F sends it.
const char NODE_HEARTBEAT[] = "ABAB0D0E0FA20B01012400FF000070FFC00130";

} // namespace

class TestProtocolFacts : public QObject
{
    Q_OBJECT

private slots:
    void headerBytes_data();
    void headerBytes();
    void unknownKinds();
    void idWidths_data();
    void idWidths();
    void layoutByCode_data();
    void layoutByCode();
    void framesBuiltForEitherDirection();
    void byteReadersStayInBounds();
    void relayedCommandWrapsTheNodeFrame();
    void relayedCommandUnwrapsToTheNodeFrame();
    void forwardedFramesRoundTrip();
    void forwardedDataWithoutAValidFrame_data();
    void forwardedDataWithoutAValidFrame();
};

void TestProtocolFacts::headerBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("head");
    // Station and node share 0xAA and 0xAB with their roles swapped, while a DTU has its own pair,
    // 0xAC and 0xAD.
    QTest::newRow("to a station") << int(DEVICE_STATION) << int(DIRECTION_TO_DEVICE) << 0xAB;
    QTest::newRow("from a station") << int(DEVICE_STATION) << int(DIRECTION_FROM_DEVICE) << 0xAA;
    QTest::newRow("to a node") << int(DEVICE_NODE) << int(DIRECTION_TO_DEVICE) << 0xAA;
    QTest::newRow("from a node") << int(DEVICE_NODE) << int(DIRECTION_FROM_DEVICE) << 0xAB;
    QTest::newRow("to a DTU") << int(DEVICE_DTU) << int(DIRECTION_TO_DEVICE) << 0xAD;
    QTest::newRow("from a DTU") << int(DEVICE_DTU) << int(DIRECTION_FROM_DEVICE) << 0xAC;
}

// The same byte means a station one way and a node the other.
void TestProtocolFacts::headerBytes()
{
    QFETCH(int, type);
    QFETCH(int, direction);
    QFETCH(int, head);
    QCOMPARE(int(FrameFormat::headerByte(DeviceType(type), FrameDirection(direction))), head);
    // deviceOfHeader must invert headerByte for the same direction, so the two tables have to
    // change together.
    QCOMPARE(int(FrameFormat::deviceOfHeader(uchar(head), FrameDirection(direction))), type);
}

void TestProtocolFacts::unknownKinds()
{
    // Kinds 0 and 4 are outside the three known kinds, and every lookup for them answers 0.
    QCOMPARE(FrameFormat::idBytes(DeviceType(0)), 0);
    QCOMPARE(FrameFormat::idDigits(DeviceType(4)), 0);
    QCOMPARE(int(FrameFormat::headerByte(DeviceType(0), DIRECTION_TO_DEVICE)), 0);
    QCOMPARE(int(FrameFormat::headerByte(DeviceType(4), DIRECTION_FROM_DEVICE)), 0);
    // The DTU bytes are valid only in their own direction: 0xAC read as a command, or 0xAD read as
    // a reply, maps to no device.
    QCOMPARE(int(FrameFormat::deviceOfHeader(0xAC, DIRECTION_TO_DEVICE)), 0);
    QCOMPARE(int(FrameFormat::deviceOfHeader(0xAD, DIRECTION_FROM_DEVICE)), 0);
    // Values just outside 0xAA to 0xAD, and both ends of the byte range, map to no device in
    // either direction.
    for (int head : {0x00, 0xA9, 0xAE, 0xFF}) {
        QCOMPARE(int(FrameFormat::deviceOfHeader(uchar(head), DIRECTION_TO_DEVICE)), 0);
        QCOMPARE(int(FrameFormat::deviceOfHeader(uchar(head), DIRECTION_FROM_DEVICE)), 0);
    }
}

void TestProtocolFacts::idWidths_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("offset");
    // Station IDs are two bytes starting at offset 3, while node and DTU IDs are three bytes at
    // offset 2. In the station frame ABAB001234... the zero at offset 2 sits ahead of the ID 1234.
    QTest::newRow("station") << int(DEVICE_STATION) << 2 << 3;
    QTest::newRow("node") << int(DEVICE_NODE) << 3 << 2;
    QTest::newRow("DTU") << int(DEVICE_DTU) << 3 << 2;
}

void TestProtocolFacts::idWidths()
{
    QFETCH(int, type);
    QFETCH(int, bytes);
    QFETCH(int, offset);
    QCOMPARE(FrameFormat::idBytes(DeviceType(type)), bytes);
    // idDigits is the length of the ID as hex text, two digits per byte.
    QCOMPARE(FrameFormat::idDigits(DeviceType(type)), 2 * bytes);
    QCOMPARE(FrameFormat::idOffset(DeviceType(type)), offset);
}

void TestProtocolFacts::layoutByCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("isShort");
    // The rows cover the edges of the two short ranges, 0x80 to 0xAF and 0xF0 to 0xFC, the codes
    // just outside them, and both ends of the byte.
    QTest::newRow("0x00") << 0x00 << false;
    QTest::newRow("0x7F") << 0x7F << false;
    QTest::newRow("0x80") << 0x80 << true;
    QTest::newRow("0xAF") << 0xAF << true;
    QTest::newRow("0xB0") << 0xB0 << false;
    QTest::newRow("0xEF") << 0xEF << false;
    QTest::newRow("0xF0") << 0xF0 << true;
    QTest::newRow("0xFC") << 0xFC << true;
    QTest::newRow("0xFD") << 0xFD << false;
    QTest::newRow("0xFF") << 0xFF << false;
}

void TestProtocolFacts::layoutByCode()
{
    QFETCH(int, code);
    QFETCH(bool, isShort);
    QCOMPARE(FrameFormat::isShortLayout(uchar(code)), isShort);
    // The long layout's header is one byte longer, and its length field moves one byte later with
    // it: header 8 or 9, length at offset 6 or 7.
    QCOMPARE(FrameFormat::headerSize(uchar(code)), isShort ? 8 : 9);
    QCOMPARE(FrameFormat::lengthOffset(uchar(code)), isShort ? 6 : 7);
}

void TestProtocolFacts::framesBuiltForEitherDirection()
{
    FrameStruct read;
    read.type = DEVICE_STATION;
    read.id = QStringLiteral("1234");
    read.code = FunctionCode::READ_STATION;
    read.data = hex("0000000074");
    // The same FrameStruct gets 0xAB headers as a command and 0xAA headers as a reply.
    QCOMPARE(FrameFormat::buildFrame(read, DIRECTION_TO_DEVICE), hex("ABAB001234520005050000000074"));
    const QByteArray reply = FrameFormat::buildFrame(read, DIRECTION_FROM_DEVICE);
    QCOMPARE(reply, hex("AAAA001234520005050000000074"));
    // The reply form has to parse back with a station parser and give the same ID.
    const QList<FrameStruct> parsed = ProtocolParser(DEVICE_STATION).Parse(reply);
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(parsed.first().id, QStringLiteral("1234"));

    // A kind with no header byte builds nothing.
    read.type = DeviceType(0);
    QVERIFY(FrameFormat::buildFrame(read, DIRECTION_FROM_DEVICE).isEmpty());
}

void TestProtocolFacts::byteReadersStayInBounds()
{
    const QByteArray data = hex("FF80");
    QCOMPARE(int(ByteReader::byteAt(data, 0)), 0xFF); // unsigned, never -1
    // Any index outside the data reads as 0 instead of failing.
    QCOMPARE(int(ByteReader::byteAt(data, -1)), 0);
    QCOMPARE(int(ByteReader::byteAt(data, 2)), 0);
    QCOMPARE(int(ByteReader::byteAt(QByteArray(), 0)), 0);
    // Words are big-endian: the byte at the index is the high byte and the next one is the low
    // byte.
    QCOMPARE(ByteReader::wordAt(data, 0), 0xFF80);
    QCOMPARE(ByteReader::wordAt(data, 1), 0x8000); // the missing low byte reads as 0
    // At -1 the high byte is out of range and reads 0, and the low byte is the 0xFF at index 0.
    QCOMPARE(ByteReader::wordAt(data, -1), 0x00FF);
    // Bit 7 of 0x80 is its top bit; a bit of a byte outside the data reads false.
    QVERIFY(ByteReader::bitAt(data, 1, 7));
    QVERIFY(!ByteReader::bitAt(data, 1, 6));
    QVERIFY(!ByteReader::bitAt(data, 5, 0));
}

void TestProtocolFacts::relayedCommandWrapsTheNodeFrame()
{
    // With sequence 0 the wrapped command is exactly RELAYED_READ: a station frame for ID 1234
    // carrying the node frame.
    QCOMPARE(Relay::wrapCommand(QStringLiteral("1234"), 0, hex(NODE_READ)), hex(RELAYED_READ));
    // The sequence byte comes first; the check byte follows it.
    const QByteArray withSeq = Relay::wrapCommand(QStringLiteral("1234"), 0x07, hex(NODE_READ));
    // After the 9-byte long header comes the sequence byte, then the node frame without its two
    // header bytes.
    QCOMPARE(withSeq.mid(9), hex("07") + hex(NODE_READ).mid(2));
    // With a different sequence byte the whole frame still XORs to zero, so the check byte is
    // worked out again and not copied from the node frame.
    QCOMPARE(int(Helper::xorCheck(withSeq)), 0);
}

void TestProtocolFacts::relayedCommandUnwrapsToTheNodeFrame()
{
    const QByteArray relayed = hex(RELAYED_READ);
    // Unwrapping takes the data after the station header and puts the node header back in front of
    // it.
    QCOMPARE(Relay::unwrapCommand(relayed.mid(9)), hex(NODE_READ));
    // Input too short to hold a node frame gives an empty result.
    QVERIFY(Relay::unwrapCommand(hex("00")).isEmpty());
    QVERIFY(Relay::unwrapCommand(QByteArray()).isEmpty());
}

void TestProtocolFacts::forwardedFramesRoundTrip()
{
    FrameStruct forwarded;
    forwarded.type = DEVICE_STATION;
    forwarded.id = QStringLiteral("1234");
    forwarded.code = FunctionCode::STATION_FORWARD;
    // forwardData appends the node frame, minus its two header bytes, to the given prefix.
    forwarded.data = Relay::forwardData(hex("E12D000064"), hex(NODE_HEARTBEAT));
    QCOMPARE(forwarded.data, hex("E12D000064") + hex(NODE_HEARTBEAT).mid(2));
    // unwrapForward undoes this and restores the header bytes.
    QCOMPARE(Relay::unwrapForward(forwarded.data), hex(NODE_HEARTBEAT));

    // forwardedFrames parses the node frame inside the station frame's data, so the inner frame
    // comes out typed as a node, with the node's own ID and code.
    const QList<FrameStruct> inner = Relay::forwardedFrames(forwarded);
    QCOMPARE(inner.size(), 1);
    QCOMPARE(inner.first().type, DEVICE_NODE);
    QCOMPARE(inner.first().id, QStringLiteral("0D0E0F"));
    QCOMPARE(int(inner.first().code), int(FunctionCode::NODE_HEARTBEAT));
    QCOMPARE(inner.first().frame, hex(NODE_HEARTBEAT));
}

void TestProtocolFacts::forwardedDataWithoutAValidFrame_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("prefix only") << hex("E12D000064");
    // Only ten bytes of the node frame follow the prefix, so the inner frame is incomplete.
    QTest::newRow("cut node frame") << hex("E12D000064") + hex(NODE_HEARTBEAT).mid(2, 10);
    QByteArray damaged = hex("E12D000064") + hex(NODE_HEARTBEAT).mid(2);
    // Byte 12 lies inside the node frame, and flipping one of its bits breaks the frame's XOR
    // check, so the frame must be rejected and not partly used.
    damaged[12] = char(damaged.at(12) ^ 0x01);
    QTest::newRow("damaged node frame") << damaged;
}

void TestProtocolFacts::forwardedDataWithoutAValidFrame()
{
    QFETCH(QByteArray, data);
    FrameStruct forwarded;
    forwarded.type = DEVICE_STATION;
    forwarded.code = FunctionCode::STATION_FORWARD;
    forwarded.data = data;
    QVERIFY(Relay::forwardedFrames(forwarded).isEmpty());
}

QTEST_GUILESS_MAIN(TestProtocolFacts)
#include "tst_protocolfacts.moc"
