/*
 * Qt Test cases for the device helpers: device-kind names and descriptions, a Dtu's generic frame
 * analysis, parsing firmware file names into kind, type, version and use, and decoding cache-read
 * replies. Each data-driven slot has a _data partner that fills named rows; the slot fetches one
 * row by column name and compares a single call's output. Replies are built by cacheReply from a
 * start, a count and register bytes. The last slot feeds random lengths and contents through every
 * decoder and passes only by returning.
 */
#include <QtTest>

#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/nodeinfo.h"
#include "core/device/station.h"

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the tables below can group
// digits with spaces for reading.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A cache-read reply: sequence byte, start and count, then the registers.
QByteArray cacheReply(int start, int count, const QByteArray &registers)
{
    // The leading 0x01 is the sequence byte; start and count follow as two big-endian bytes each,
    // so start 0x75 and count 10 give 01 00 75 00 0A. Only the low 16 bits are written, so the
    // fuzz loop's start of -8 comes out as FF F8.
    QByteArray reply(1, '\x01');
    reply += char(start >> 8);
    reply += char(start);
    reply += char(count >> 8);
    reply += char(count);
    return reply + registers;
}

// Each byte is drawn from 0..255 with the caller's generator, so a seeded generator gives the same
// bytes on every run.
QByteArray randomBytes(QRandomGenerator &random, int length)
{
    QByteArray bytes(length, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT
private slots:
    void names();
    void frameHeader_data();
    void frameHeader();

    void firmwareDevice_data();
    void firmwareDevice();
    void firmwareType_data();
    void firmwareType();
    void firmwareVersion_data();
    void firmwareVersion();
    void firmwareUse_data();
    void firmwareUse();

    void displayCache_data();
    void displayCache();
    void displayCacheOfStationUsesStationMap();

    void decodersSurviveAnyInput();
};

// Kinds 1 to 3 have names; 0 and 4 fall outside them and give an empty string. getDesc joins the
// kind name and the id, each followed by a space.
void TestDevice::names()
{
    QCOMPARE(getDeviceName(DEVICE_STATION), QStringLiteral("基站"));
    QCOMPARE(getDeviceName(DEVICE_NODE), QStringLiteral("节点"));
    QCOMPARE(getDeviceName(DEVICE_DTU), QStringLiteral("透传模块"));
    QCOMPARE(getDeviceName(static_cast<DeviceType>(0)), QString());
    QCOMPARE(getDeviceName(static_cast<DeviceType>(4)), QString());

    Node node;
    node.id = QStringLiteral("00A1B2");
    QCOMPARE(node.getDesc(), QStringLiteral("节点 00A1B2 "));
    Station station;
    station.id = QStringLiteral("1234");
    QCOMPARE(station.getDesc(), QStringLiteral("基站 1234 "));
    Dtu dtu;
    dtu.id = QStringLiteral("0A1B2C");
    QCOMPARE(dtu.getDesc(), QStringLiteral("透传模块 0A1B2C "));
}

void TestDevice::frameHeader_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("seq");
    QTest::addColumn<int>("resendSeq");
    QTest::addColumn<QString>("codeText");
    QTest::addColumn<QString>("detail");

    // The sequence is padded to two places, so 0 prints as " 0" and 21 as "21". The code is two
    // upper-case hex digits, so 0x05 prints as "05". In these rows the first data byte holds both
    // numbers: 0xE5 splits into low five bits 5 and high three bits 7, and 0x35 into 21 and 1. An
    // empty payload gives 0 and 0.
    QTest::newRow("no data") << 0xD2 << QByteArray() << 0 << 0 << QStringLiteral("D2")
                             << QStringLiteral("▶▶标识序号：  0  重发序号： 0 \n  长度： 0     功能码： D2 <读取基站> \n  数据：  ");
    QTest::newRow("sequence 5, resend 7")
        << 0xA3 << hex("E501") << 5 << 7 << QStringLiteral("A3")
        << QStringLiteral("▶▶标识序号：  5  重发序号： 7 \n  长度： 2     功能码： A3 <节点调试信息> \n  数据： E5 01  ");
    QTest::newRow("two-digit sequence, small code")
        << 0x05 << hex("35") << 21 << 1 << QStringLiteral("05")
        << QStringLiteral("▶▶标识序号： 21  重发序号： 1 \n  长度： 1     功能码： 05 <未知功能（请升级固件）> \n  数据： 35  ");
}

void TestDevice::frameHeader()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(int, seq);
    QFETCH(int, resendSeq);
    QFETCH(QString, codeText);
    QFETCH(QString, detail);

    FrameStruct frame;
    frame.type = DEVICE_DTU;
    frame.id = QStringLiteral("0A1B2C");
    frame.code = uchar(code);
    frame.data = data;
    Dtu dtu;
    const FrameAnalysis r = dtu.analysisFrame(frame);
    QCOMPARE(r.seq, seq);
    QCOMPARE(r.resendSeq, resendSeq);
    QCOMPARE(r.position, -1);
    QCOMPARE(r.code, codeText);
    // The name is checked against ProtocolParser's own lookup for the code, so this test does not
    // pin the name text.
    QCOMPARE(r.name, ProtocolParser::parseFunctionCode(uchar(code)));
    QCOMPARE(r.detail, detail);
    QCOMPARE(r.summary, QString());
}

void TestDevice::firmwareDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("device");
    // Names are split on underscores, and the second part picks the kind in either case: NODE
    // gives 2, BASE gives 1, TM gives 3. Fewer than three parts, or any other kind, gives 0.
    // "_NODE_" shows that empty parts still count, so its second part is NODE.
    QTest::newRow("node") << "KT_NODE_F.V_010203_V.bin" << 2;
    QTest::newRow("station, lower case") << "kt_base_boot" << 1;
    QTest::newRow("dtu") << "KT_TM_B" << 3;
    QTest::newRow("empty parts kept") << "_NODE_" << 2;
    QTest::newRow("two parts") << "KT_NODE" << 0;
    QTest::newRow("other kind") << "KT_LOCK_F" << 0;
}

void TestDevice::firmwareDevice()
{
    QFETCH(QString, name);
    QFETCH(int, device);
    QCOMPARE(Device::parseFirmwareDevice(name), device);
}

void TestDevice::firmwareType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    // The first letter of the third part, in either case, picks the type: B gives 1 and F gives 2.
    // An empty third part, any other letter, or no third part at all gives 0.
    QTest::newRow("boot") << "KT_NODE_Boot.V_010203_V.bin" << 1;
    QTest::newRow("function, lower case") << "kt_node_function" << 2;
    QTest::newRow("empty third part") << "KT_NODE_" << 0;
    QTest::newRow("other letter") << "KT_NODE_X" << 0;
    QTest::newRow("two parts") << "KT_NODE" << 0;
}

void TestDevice::firmwareType()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(Device::parseFirmwareType(name), type);
}

void TestDevice::firmwareVersion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    // The version is exactly six hex digits between a ".V_" mark and a "_V" mark, in either case,
    // and is returned upper-case. A missing mark, a wrong length, a non-hex digit or a line break
    // before the end mark gives an empty string.
    QTest::newRow("lower-case hex") << "KT_NODE_F.v_00008a_v.bin" << "00008A";
    QTest::newRow("upper case") << "KT_BASE_B.V_1A2B3C_V.bin" << "1A2B3C";
    QTest::newRow("no start mark") << "KT_NODE_F_00008A_V.bin" << "";
    QTest::newRow("no end mark") << "KT_NODE_F.V_00008A.bin" << "";
    QTest::newRow("five characters") << "KT_NODE_F.V_00008_V.bin" << "";
    QTest::newRow("seven characters") << "KT_NODE_F.V_00008AB_V.bin" << "";
    QTest::newRow("not hex") << "KT_NODE_F.V_00008G_V.bin" << "";
    QTest::newRow("line break after the digits") << "KT_NODE_F.V_00008A\n_V.bin" << "";
}

void TestDevice::firmwareVersion()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QCOMPARE(Device::parseFirmwareVersion(name), version);
}

void TestDevice::firmwareUse_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("use");
    QTest::newRow("station ethernet") << 1 << "000010" << QStringLiteral("网口");
    QTest::newRow("station 4G") << 1 << "000020" << QStringLiteral("4G");
    QTest::newRow("station other") << 1 << "000030" << QStringLiteral("其他");
    QTest::newRow("node 433") << 2 << "000000" << QStringLiteral("地磁+433M");
    QTest::newRow("node NB-IoT") << 2 << "000020" << QStringLiteral("地磁+微波+NB_Iot");
    QTest::newRow("node microwave 433") << 2 << "000040" << QStringLiteral("地磁+微波+433M");
    QTest::newRow("node lock I") << 2 << "00008A" << QStringLiteral("云锁Ⅰ型");
    QTest::newRow("node lock II") << 2 << "000090" << QStringLiteral("云锁Ⅱ型");
    // Lower-case "x" has its own node use, but upper-case "0000X0" matches none of the node rows
    // and falls to the catch-all.
    QTest::newRow("node lock 433") << 2 << "0000x0" << QStringLiteral("云锁+433M");
    QTest::newRow("node upper-case X") << 2 << "0000X0" << QStringLiteral("其他");
    QTest::newRow("dtu 2016") << 3 << "000010" << QStringLiteral("2016版");
    QTest::newRow("dtu other") << 3 << "000000" << QStringLiteral("其他");
    // A version that is not six characters long, or kind 4, gives a null QString rather than the
    // catch-all name.
    QTest::newRow("five characters") << 2 << "00008" << QString();
    QTest::newRow("unknown type") << 4 << "000010" << QString();
}

void TestDevice::firmwareUse()
{
    QFETCH(int, type);
    QFETCH(QString, version);
    QFETCH(QString, use);
    QCOMPARE(Device::parseFirmwareUse(static_cast<DeviceType>(type), version), use);
}

void TestDevice::displayCache_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");

    const QString incomplete = QStringLiteral("\n数据帧不完整");
    // The count in the header must equal the number of register bytes. One register short, one too
    // many, or a reply cut inside its own five-byte header each give only the incomplete-frame
    // line.
    QTest::newRow("one register missing") << 2 << cacheReply(0x75, 10, QByteArray(9, '\0')) << incomplete;
    QTest::newRow("one register too many") << 2 << cacheReply(0x75, 10, QByteArray(11, '\0')) << incomplete;
    QTest::newRow("shorter than its header") << 2 << hex("010075") << incomplete;
    QTest::newRow("station, incomplete") << 1 << cacheReply(0, 8, QByteArray(7, '\0')) << incomplete;

    // The node's reply leaves out the station-firmware row at register 1.
    QByteArray fromZero(0x76, '\0');
    // Register n sits at byte n of the page. Here the four bytes at 0x70 are expected as the
    // version 0A0B0C0D, 0x85 at 0x74 as present, and 0x40 at 0x75 as 64 KB.
    fromZero.replace(1, 3, hex("010203"));
    fromZero.replace(0x70, 6, hex("0A0B0C0D 85 40"));
    QTest::newRow("node from register 0")
        << 2 << cacheReply(0, 0x76, fromZero)
        << QStringLiteral("\n节点启动固件版本号（代码自动检测）：0A0B0C0D\n节点启动固件存在：是\n节点启动固件大小(单位:KB)：64");
    // A one-register page far from register 0 still decodes on its own.
    QTest::newRow("node page past the firmware area")
        << 2 << cacheReply(0x43A, 1, hex("02")) << QStringLiteral("\n当前频点状态：跳频的第0路频点");
    // Registers 0x71 and 0x72 fall inside the field that starts at 0x70, and the page holds no
    // whole field, so nothing is printed.
    QTest::newRow("node, nothing covered") << 2 << cacheReply(0x71, 2, hex("0000")) << QString();
    // DTU and unknown kinds have no register map here, so even a well-formed reply gives an empty
    // string.
    QTest::newRow("dtu") << 3 << cacheReply(0, 4, hex("00010203")) << QString();
    QTest::newRow("unknown type") << 0 << cacheReply(0, 4, hex("00010203")) << QString();
}

void TestDevice::displayCache()
{
    QFETCH(int, type);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QCOMPARE(Device::displayCache(static_cast<DeviceType>(type), reply), text);
}

void TestDevice::displayCacheOfStationUsesStationMap()
{
    const QByteArray registers = hex("00010203 0000 1234");
    // The count equals the byte count, so Device::displayCache must give the same text as
    // Station::displayCache called on the bare registers.
    const QString text = Device::displayCache(DEVICE_STATION, cacheReply(0, registers.size(), registers));
    QVERIFY(!text.isEmpty());
    QCOMPARE(text, Station::displayCache(0, registers));
    // The station-firmware row that a node reply drops stays in a station's.
    QVERIFY(text.startsWith(QStringLiteral("\n基站固件版本：010203")));
}

// Blocks and frames come from devices in the field; whatever their length
// and content, decoding them must stay inside the bytes received.
void TestDevice::decodersSurviveAnyInput()
{
    // A fixed seed makes every run feed the same bytes, so any crash reproduces.
    QRandomGenerator random(20240517);
    Node node;
    Dtu dtu;
    FrameStruct frame;
    frame.id = QStringLiteral("00A1B2");
    // Lengths 0 through 300 cover empty input, cuts inside each fixed-size block, and long runs.
    // Each block goes through every parser and, as frame data, through all 256 function codes.
    for (int length = 0; length <= 300; ++length) {
        QByteArray bytes = randomBytes(random, length);
        node.parseConfig(bytes);
        node.parseStatus(bytes);
        dtu.parseConfig(bytes);
        dtu.parseStatus(bytes);
        NodeInfo(bytes).isEnd();
        frame.data = bytes;
        for (int code = 0; code <= 0xFF; ++code) {
            frame.code = uchar(code);
            node.analysisFrame(frame);
        }
        // Starts up to 0x45F reach past the end of the map. The first three calls get replies
        // whose count matches. The last gets raw bytes, whose first five bytes become a random
        // header.
        const int start = random.bounded(0x460);
        Node::displayCache(start, bytes);
        Device::displayCache(DEVICE_NODE, cacheReply(start, length, bytes));
        Device::displayCache(DEVICE_STATION, cacheReply(start, length, bytes));
        Device::displayCache(DEVICE_NODE, bytes);
    }
    // Every start of a page over the node's whole register map, with pages
    // ending inside, at and past each field.
    for (int start = -8; start <= 0x440; ++start) {
        // Page length depends on the start: start 20 gives 3 + 2*40 = 83 bytes, start 0 gives 0
        // and start -8 gives 8 + 2*40 = 88. Empty, short, and roughly 40- and 80-byte pages all
        // occur.
        const QByteArray page = randomBytes(random, qAbs(start % 17) + qAbs(start % 3) * 40);
        Node::displayCache(start, page);
        Device::displayCache(DEVICE_NODE, cacheReply(start, page.size(), page));
    }
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
