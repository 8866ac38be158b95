/*
 * Tests Node's decoding of data read from a node. parseConfig turns a 116-byte parameter block
 * into text lines and member values. buildConfigCmd writes those members back as a command whose
 * span depends on writeMode. parseHardware and parseStatus render the hardware byte and the
 * 42-byte status block. analysisFrame adds node lines to the header built by
 * Device::analysisFrame, and displayCache renders a page of registers from a start address. Most
 * checks are data-driven: each _data slot adds rows and the slot of the same name fetches them.
 * Death cases run in a child process so that a failed assertion does not end the run.
 */
#include <QtTest>

#include "core/device/node.h"
#include "deathtest.h"

namespace {

// A parameter block as a node sends it, every decoded field set to a
// known value and every carried-through byte distinct, so that a byte
// taken from the wrong offset shows.
QByteArray parameterBlock(unsigned char workByte, unsigned char optionByte)
{
    // 116 bytes is the smallest block parseConfig accepts: the short-block test cuts one byte and
    // gets nothing back. The boot firmware version fills the last three bytes, 113 to 115.
    QByteArray block(116, '\0');
    // Each call replaces exactly as many bytes as the hex decodes to, so the block stays 116 bytes
    // long while every offset plus length stays inside it.
    auto put = [&block](int offset, const char *hex) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        block.replace(offset, bytes.size(), bytes);
    };
    put(0, "EE");
    put(1, "010245");   // function firmware version; its last byte is the hardware type
    put(4, "21");       // spring antenna, pure ABS shell
    put(5, "00A1B2");   // node ID
    put(8, "02");       // PCB version
    put(9, "77");
    put(10, "1234");    // running station
    // 0x00069B68 is 6 × 65536 + 0x9B68 = 393216 + 39784 = 433000, so the frequency is read as a
    // 32-bit big-endian number.
    put(12, "00069B68"); // 433000 kHz
    // parseConfig keeps the raw code 3 in airRate and only the text shows the rate, as the
    // assertions show.
    put(16, "03");      // air rate 4560
    put(17, "11121314151617");
    // parseConfig splits this byte: the low nibble becomes workType and the high nibble
    // workSubType. For 0x52 that is type 2 and subtype 5.
    block[24] = char(workByte);
    put(25, "99");
    block[26] = char(optionByte);
    // channel is this byte plus one: 02 reads as 3, and FF reads as 256 in the edited-members
    // test.
    put(27, "02");      // channel 3
    put(28, "003C");    // heartbeat 60 s
    // Offsets 30 to 84 are 55 bytes, each holding 0x30 + offset. parseConfig keeps them as
    // configTail, and writeMode 1 sends them back unchanged.
    for (int offset = 30; offset < 85; ++offset)
        block[offset] = char(0x30 + offset);
    put(85, "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD");
    put(109, "201908"); // serial number
    put(112, "CC");
    put(113, "010003"); // boot firmware version
    return block;
}

// QByteArray::fromHex skips characters that are not hex digits, so the test data can group fields
// with spaces.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// parseStatus pads its magnetometer table with runs of spaces, and this builds them for the
// expected text.
QString spaces(int count)
{
    return QString(count, QLatin1Char(' '));
}

} // namespace

class TestNode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void parseConfig_data();
    void parseConfig();
    void parseConfigIgnoresShortBlock();
    void buildConfigCmd();
    void buildConfigCmdFromEditedMembers();
    void buildConfigCmdNeedsReadBlockAndStationId();
    void parseHardware_data();
    void parseHardware();

    void parseStatus();
    void parseStatusDetectionAndFlags_data();
    void parseStatusDetectionAndFlags();

    void analysisFrame_data();
    void analysisFrame();
    void analysisFrameUpdatesNode();

    void displayCache_data();
    void displayCache();
};

void TestNode::initTestCase()
{
    // Self-reports carry a UTC clock shown in local time.
    qputenv("TZ", "Asia/Shanghai");
    // tzset makes the C library reread TZ after qputenv. Without it the earlier zone could stay in
    // force, and the A8 clock row would depend on the host.
    tzset();
}

// Only the work and option bytes change between rows. modeLines are the lines expected between the
// air-rate line and the heartbeat line. For option 0xC4, bit 7 turns speed on, bit 6 turns the
// camera on, and the low five bits 4 give speed channel 5. For 0x1F both flags are off and 31
// gives channel 32.
void TestNode::parseConfig_data()
{
    QTest::addColumn<int>("workByte");
    QTest::addColumn<int>("optionByte");
    QTest::addColumn<QStringList>("modeLines");

    QTest::newRow("traffic details, speed and camera on channel 5")
        << 0x52 << 0xC4
        << QStringList{QStringLiteral("工作类型: 2-交通详情"), QStringLiteral("计算速度: 是"),
                       QStringLiteral("摄像头抓拍: 是"), QStringLiteral("(计算速度或者抓拍)通道号：5"),
                       QStringLiteral("转接板通道号：3")};
    QTest::newRow("traffic details, nothing enabled")
        << 0x02 << 0x1F
        << QStringList{QStringLiteral("工作类型: 2-交通详情"), QStringLiteral("计算速度: 否"),
                       QStringLiteral("摄像头抓拍: 否"), QStringLiteral("(计算速度或者抓拍)通道号：32"),
                       QStringLiteral("转接板通道号：3")};
    QTest::newRow("static parking with camera")
        << 0x31 << 0x40
        << QStringList{QStringLiteral("工作类型: 1-静态停车"), QStringLiteral("摄像头抓拍: 是"),
                       QStringLiteral("车位号: 3")};
    // Work type 15 has no name in the table, so it is shown as a bare number but still gets the
    // speed and camera lines.
    QTest::newRow("work type outside the table")
        << 0x0F << 0x80
        << QStringList{QStringLiteral("工作类型: 15"), QStringLiteral("计算速度: 是"),
                       QStringLiteral("摄像头抓拍: 否"), QStringLiteral("(计算速度或者抓拍)通道号：1"),
                       QStringLiteral("转接板通道号：3")};
}

void TestNode::parseConfig()
{
    QFETCH(int, workByte);
    QFETCH(int, optionByte);
    QFETCH(QStringList, modeLines);

    Node node;
    QByteArray block = parameterBlock(uchar(workByte), uchar(optionByte));
    const QStringList lines = node.parseConfig(block).split(QLatin1Char('\n'));

    const QStringList expected = QStringList{
        QStringLiteral("节点ID：0x00A1B2"),
        QStringLiteral("节点序列号：0x201908"),
        QStringLiteral("功能固件版本号: 010245"),
        QStringLiteral("启动固件版本号: 010003"),
        QStringLiteral("硬件类型：【无线433】（静态专用）地磁 + 微波（128K）"),
        QStringLiteral("节点天线类型：弹簧天线1类"),
        QStringLiteral("节点壳子材料：纯ABS"),
        QStringLiteral("PCB版本号：KT_NODE_V1.0.0.X"),
        QStringLiteral("运行基站ID：0x1234"),
        QStringLiteral("载波频率(KHz): 433000"),
        QStringLiteral("无线空中速率(bps): 4560"),
    } + modeLines + QStringList{QStringLiteral("心跳周期(秒): 60")};
    // Comparing line by line first reports the first line that differs. Only then is the count
    // compared, which catches extra or missing lines.
    for (int i = 0; i < qMin(lines.size(), expected.size()); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    QCOMPARE(lines.size(), expected.size());

    QCOMPARE(node.id, QStringLiteral("00A1B2"));
    QCOMPARE(node.serialNumber, QStringLiteral("201908"));
    QCOMPARE(node.appVersion, QStringLiteral("010245"));
    QCOMPARE(node.bootVersion, QStringLiteral("010003"));
    QCOMPARE(node.stationId, QStringLiteral("1234"));
    QCOMPARE(node.frequency, 433000);
    QCOMPARE(node.airRate, 3);
    QCOMPARE(node.workType, workByte & 0x0F);
    QCOMPARE(int(node.workSubType), workByte >> 4);
    QCOMPARE(int(node.optionFlags), optionByte);
    QCOMPARE(node.channel, 3);
    QCOMPARE(node.heartbeat, 60);
    // config keeps the whole block, and buildConfigCmd later reads its unparsed bytes back out.
    QCOMPARE(node.config, block);
    QCOMPARE(node.configTail, block.mid(30, 55));
}

// A block one byte too short returns an empty string and leaves every member at its default.
// channel's default of 256 equals what a raw FF decodes to.
void TestNode::parseConfigIgnoresShortBlock()
{
    Node node;
    QByteArray block = parameterBlock(0x52, 0xC4).left(115);
    QCOMPARE(node.parseConfig(block), QString());
    QCOMPARE(node.id, QString());
    QCOMPARE(node.stationId, QStringLiteral("0000"));
    QCOMPARE(node.frequency, 420300);
    QCOMPARE(node.airRate, 5);
    QCOMPARE(node.heartbeat, 300);
    QCOMPARE(node.channel, 256);
    QVERIFY(node.config.isEmpty());
}

// writeMode 0 sends 22 bytes from offset 8, writeMode 1 sends the 55-byte tail, and writeMode 2
// sends both, 77 bytes in all.
void TestNode::buildConfigCmd()
{
    Node node;
    QByteArray block = parameterBlock(0x52, 0xC4);
    node.parseConfig(block);

    // Writing back what was read reproduces offsets 8..84, except the two
    // bytes in front that the node expects as zero.
    QByteArray foreHalf = block.mid(8, 22);
    foreHalf[0] = 0;
    foreHalf[1] = 0;
    QCOMPARE(foreHalf, hex("00001234" "00069B68" "03" "11121314151617" "52" "99" "C4" "02" "003C"));

    node.writeMode = 0;
    QCOMPARE(node.buildConfigCmd(), foreHalf);
    node.writeMode = 1;
    QCOMPARE(node.buildConfigCmd(), block.mid(30, 55));
    node.writeMode = 2;
    QCOMPARE(node.buildConfigCmd(), foreHalf + block.mid(30, 55));
    QCOMPARE(node.buildConfigCmd().size(), 77);
}

// Every edited member is re-encoded into the command. The string "ABCD" becomes the bytes AB CD.
// 490000 becomes 00077A10. workType 1 and workSubType 0x0A pack back into A1. channel 12 is
// written as 0B, and heartbeat 0x1234 goes out big-endian. Bytes 11 to 17 and the 99 byte are not
// members, so they still come from the block that was read.
void TestNode::buildConfigCmdFromEditedMembers()
{
    Node node;
    QByteArray block = parameterBlock(0x52, 0xC4);
    block[27] = char(0xFF);
    node.parseConfig(block);
    // An FF channel byte decodes to 256, and writing it back produces FF again in the command at
    // index 19.
    QCOMPARE(node.channel, 256);

    node.writeMode = 0;
    QCOMPARE(node.buildConfigCmd().mid(19, 1), hex("FF"));

    node.stationId = QStringLiteral("ABCD");
    node.frequency = 490000;
    node.airRate = 5;
    node.workType = 1;
    node.workSubType = 0x0A;
    node.optionFlags = 0x40;
    node.channel = 12;
    node.heartbeat = 0x1234;
    QCOMPARE(node.buildConfigCmd(),
             hex("0000ABCD" "00077A10" "05" "11121314151617" "A1" "99" "40" "0B" "1234"));
}

// runInChild runs the lambda in a separate process. QVERIFY_DIED_AT then checks that it stopped on
// the named assertion in node.cpp. The first case fails because no block was read, so the fore
// half is not 22 bytes long. The second fails because stationId is not four characters.
void TestNode::buildConfigCmdNeedsReadBlockAndStationId()
{
    const DeathResult neverRead = runInChild([] { Node().buildConfigCmd(); });
    QVERIFY_DIED_AT(neverRead, QStringLiteral("foreHalfTail.length() == 22"), QStringLiteral("core/device/node.cpp"));

    const DeathResult badStation = runInChild([] {
        Node node;
        QByteArray block = parameterBlock(0x52, 0xC4);
        node.parseConfig(block);
        node.stationId = QStringLiteral("123");
        node.buildConfigCmd();
    });
    QVERIFY_DIED_AT(badStation, QStringLiteral("stationId.length() == 4"), QStringLiteral("core/device/node.cpp"));
}

// The high nibble picks the radio kind: 4 for 433, 5 for NB-IoT, 6 for the lock, and anything else
// is unknown. The low nibble picks the variant text, which differs by kind (5 is static for 433
// but 4 is static for NB-IoT), and also the memory size in brackets.
void TestNode::parseHardware_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("433 general") << 0x40 << QStringLiteral("【无线433】（动/静态通用）地磁（≤64K）");
    QTest::newRow("433 static") << 0x45 << QStringLiteral("【无线433】（静态专用）地磁 + 微波（128K）");
    QTest::newRow("433 dynamic") << 0x4B << QStringLiteral("【无线433】（动态专用）地磁（>256K）");
    QTest::newRow("433 unknown variant") << 0x4E << QStringLiteral("【无线433】未知（256K）");
    QTest::newRow("NB-IoT static") << 0x54 << QStringLiteral("【NB-IoT】（静态专用）地磁 + 微波（≤64K）");
    QTest::newRow("NB-IoT other") << 0x5B << QStringLiteral("【NB-IoT】未知（>256K）");
    QTest::newRow("lock first generation") << 0x61 << QStringLiteral("【无线云锁】第一代（128K）");
    QTest::newRow("lock other") << 0x64 << QStringLiteral("【无线云锁】未知（≤64K）");
    QTest::newRow("no kind") << 0x00 << QStringLiteral("未知（≤64K）");
    QTest::newRow("high kind") << 0xF3 << QStringLiteral("未知（>256K）");
}

void TestNode::parseHardware()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(Node::parseHardware(uchar(value)), text);
}

void TestNode::parseStatus()
{
    // The layout is: bytes 0–3 run time, 4 detection, 5 condition codes, 9 voltage, 10–27 three
    // rows of signed 16-bit X, Y and Z values, 32–35 lost time, 36 registration, 38 and 39 signal
    // strengths, and 40 calibration flags. 90061 s is 86400 + 3600 + 60 + 1, so one day, one hour,
    // one minute and one second. Code byte 0x3A splits into the low nibble 10 (magnetic) and the
    // masked high nibble 0x30 = 48 (microwave).
    QByteArray block = hex("00015FCD" // running 90061 s
                           "10"       // microwave says car, geomagnetic not
                           "3A"       // condition codes 10 and 48
                           "000000"
                           "24"       // 3.6 V
                           "FF380064" "0000" // real-time X -200, Y 100, Z 0
                           "0001FFFF" "7FFF" // first base 1, -1, 32767
                           "80000002" "0003" // second base -32768, 2, 3
                           "00000000"
                           "0000003D" // lost 61 s
                           "01"       // registered
                           "00"
                           "2D" "C8"  // signal strengths 45 and 200
                           "21"       // recalibrating base 1, parking time-out
                           "00");
    QCOMPARE(block.size(), 42);
    Node node;
    const QString text = node.parseStatus(block);
    // Each magnetometer value is right-aligned in ten columns, for example six spaces before
    // "-200".
    const QString expected = QStringLiteral("运行时长：1天1时1分1秒"
                                            "\n有无车判断结果:"
                                            "\n   磁感传感器判断结果：无车"
                                            "\n   微波传感器判断结果：有车"
                                            "\n   磁感传感器条件码：10"
                                            "\n   微波传感器条件码：48"
                                            "\n节点电压: 3.6 V"
                                            "\n磁感传感器：")
                             + QLatin1Char('\n') + spaces(18) + QStringLiteral("X轴") + spaces(8)
                             + QStringLiteral("Y轴") + spaces(8) + QStringLiteral("Z轴") + QLatin1Char('\n')
                             + spaces(5) + QStringLiteral("磁感实时值      -200       100         0\n") + spaces(5)
                             + QStringLiteral("第一基准值         1        -1     32767\n") + spaces(5)
                             + QStringLiteral("第二基准值    -32768         2         3"
                                              "\n失联时间：1分1秒"
                                              "\n状态：已经注册"
                                              "\n信号强度（协议处理，软件计算,不准确的值，仅供参考）：45"
                                              "\n信号强度（数据接收完毕，截取最后一个字节，无线模块驱动内部获得，仅供参考）：200"
                                              "\n第1基准值重新校准中"
                                              "\n停车超时误判导致基准值重新校准");
    QCOMPARE(text, expected);
    QCOMPARE(node.voltage, 3.6);
}

void TestNode::parseStatusDetectionAndFlags_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Detection byte 0x11 sets both nibbles, so both sensors report a car. Registration byte 2 is
    // shown as not registered, while the 01 used earlier is shown as registered.
    QByteArray both(42, '\0');
    both[4] = 0x11;
    both[36] = 0x02;
    QTest::newRow("both sensors see a car, not registered")
        << both
        << QStringList{QStringLiteral("\n   磁感传感器判断结果：有车"), QStringLiteral("\n   微波传感器判断结果：有车"),
                       QStringLiteral("\n状态：没有注册")}
        << QStringList{QStringLiteral("重新校准")};

    // Flags 0x3F set bits 0 to 5. Their six lines appear in bit order, and the earlier 0x21 showed
    // only the lines for bits 0 and 5.
    QByteArray allFlags(42, '\0');
    allFlags[40] = 0x3F;
    QTest::newRow("every calibration flag in bit order")
        << allFlags
        << QStringList{QStringLiteral("\n第1基准值重新校准中\n第2基准值重新校准中\n第1基准值重新校准完毕"
                                      "\n第2基准值重新校准完毕\n过车数量误判导致基准值重新校准"
                                      "\n停车超时误判导致基准值重新校准")}
        << QStringList();

    // Byte 40 counts only when the block holds it.
    QTest::newRow("40 bytes have no flags")
        << QByteArray(40, char(0xFF)) << QStringList{QStringLiteral("\n   微波传感器条件码：240")}
        << QStringList{QStringLiteral("重新校准")};

    // Missing fields read as zero, so an empty block still produces every line, with zero values
    // and no flag lines.
    QTest::newRow("empty block reads zeros")
        << QByteArray()
        << QStringList{QStringLiteral("运行时长：0秒"), QStringLiteral("\n节点电压: 0 V"),
                       QStringLiteral("磁感实时值         0         0         0"), QStringLiteral("\n失联时间：0秒"),
                       QStringLiteral("仅供参考）：0\n信号强度（数据接收完毕")}
        << QStringList{QStringLiteral("重新校准")};

    // A field cut by the end of the block is read from the bytes present.
    QTest::newRow("cut magnetic value")
        << hex("0000000000000000000000FF") << QStringList{QStringLiteral("磁感实时值       255         0         0")}
        << QStringList();
}

void TestNode::parseStatusDetectionAndFlags()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    Node node;
    const QString text = node.parseStatus(block);
    for (const QString &piece : present)
        QVERIFY2(text.contains(piece), qPrintable(piece + QStringLiteral(" not in ") + text));
    for (const QString &piece : absent)
        QVERIFY2(!text.contains(piece), qPrintable(piece + QStringLiteral(" in ") + text));
}

void TestNode::analysisFrame_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("position");

    // Every summary starts with the node ID taken from frame.id.
    const QString id = QStringLiteral("节点00A1B2 ");

    // The delay counts tenths of a second, so 0x7B = 123 is 12.3 s. Byte 5 gives the space state,
    // and position is the last byte plus one. Nine bytes are needed: the eight-byte row yields no
    // lines and position −1.
    QTest::newRow("81 static parking")
        << 0x81 << hex("00 00 00007B 01 0000 02")
        << QStringLiteral("\n      延时12.3秒\n      车位状态: 有车\n      位置: 3")
        << id + QStringLiteral("[81]<静态停车>位置: 3  有车") << 3;
    QTest::newRow("81 free space, position byte 0")
        << 0x81 << hex("00 00 000064 FE 0000 00") << QStringLiteral("\n      延时10秒\n      车位状态: 无车\n      位置: 1")
        << id + QStringLiteral("[81]<静态停车>位置: 1  无车") << 1;
    QTest::newRow("81 too short") << 0x81 << hex("00 00 00007B 01 0000") << QString()
                                  << id + QStringLiteral("[81]<静态停车>") << -1;

    // 0x1F4 = 500 tenths is 50 s. The code byte 04 shows as 5. 0x12C = 300 shown as 3000 ms means
    // the average is in tens of milliseconds. This code shows a position code but leaves position
    // at −1.
    QTest::newRow("91 periodic count")
        << 0x91 << hex("00 000001F4 00 04 003C 000A 012C")
        << QStringLiteral("\n      延时50秒\n      位置码：5\n      发送周期(秒): 60\n      数量(辆): 10"
                          "\n      平均占道时长(毫秒): 3000")
        << id + QStringLiteral("[91]<定时过车数量>") << -1;
    QTest::newRow("91 too short") << 0x91 << hex("00 000001F4 00 04 003C 000A 01") << QString()
                                  << id + QStringLiteral("[91]<定时过车数量>") << -1;

    // Occupancy and gap are in tens of milliseconds. Both zero means no car, occupancy alone means
    // a car staying, and a nonzero gap means a passing car. The summary pads the position to two
    // columns.
    QTest::newRow("95 no car") << 0x95 << hex("00 00 00 0000 0000")
                               << QStringLiteral("\n      转接板通道: 1\n      占道时长(毫秒): 0\n      车头尾时距(毫秒): 0")
                               << id + QStringLiteral("[95]<过车详情>位置: 1  无车") << 1;
    QTest::newRow("95 car staying") << 0x95 << hex("00 00 03 0005 0000")
                                    << QStringLiteral("\n      转接板通道: 4\n      占道时长(毫秒): 50\n      车头尾时距(毫秒): 0")
                                    << id + QStringLiteral("[95]<过车详情>位置: 4  有车停留") << 4;
    QTest::newRow("95 car passing") << 0x95 << hex("00 00 0B 0010 0020")
                                    << QStringLiteral("\n      转接板通道: 12\n      占道时长(毫秒): 160\n      车头尾时距(毫秒): 320")
                                    << id + QStringLiteral("[95]<过车详情>位置:12  过车") << 12;
    QTest::newRow("95 gap only") << 0x95 << hex("00 00 00 0000 0001")
                                 << QStringLiteral("\n      转接板通道: 1\n      占道时长(毫秒): 0\n      车头尾时距(毫秒): 10")
                                 << id + QStringLiteral("[95]<过车详情>位置: 1  过车") << 1;
    QTest::newRow("95 too short") << 0x95 << hex("00 00 03 0005 00") << QString()
                                  << id + QStringLiteral("[95]<过车详情>") << -1;

    // Byte 1 is the resend delay in 50 ms steps (04 is 200, 0A is 500). Every later field sits one
    // byte further on than in code 95. With too few bytes only the delay line is shown, and an
    // empty payload shows a delay of 0.
    QTest::newRow("96 shifted by the resend delay")
        << 0x96 << hex("00 04 AA 03 0005 0000")
        << QStringLiteral("\n      节点重发延时(毫秒): 200\n      转接板通道: 4\n      占道时长(毫秒): 50"
                          "\n      车头尾时距(毫秒): 0")
        << id + QStringLiteral("[96]<过车详情(带延时)>位置: 4  有车停留") << 4;
    QTest::newRow("96 delay only") << 0x96 << hex("00 0A AA 03 0005 00")
                                   << QStringLiteral("\n      节点重发延时(毫秒): 500")
                                   << id + QStringLiteral("[96]<过车详情(带延时)>") << -1;
    QTest::newRow("96 empty") << 0x96 << QByteArray() << QStringLiteral("\n      节点重发延时(毫秒): 0")
                              << id + QStringLiteral("[96]<过车详情(带延时)>") << -1;

    // Byte 2 plus one gives the position. Two bytes give neither a line nor a position.
    QTest::newRow("A1 position") << 0xA1 << hex("00 00 07") << QStringLiteral("\n      位置: 8")
                                 << id + QStringLiteral("[A1]<节点校时/心跳>位置: 8 ") << 8;
    QTest::newRow("A1 too short") << 0xA1 << hex("00 00") << QString()
                                  << id + QStringLiteral("[A1]<节点校时/心跳>") << -1;

    // The voltage byte is in tenths of a volt, the position byte is 3, and the axes are signed
    // 16-bit values from byte 5.
    QTest::newRow("A2 heartbeat")
        << 0xA2 << hex("00 24 00 00 00 FF38 0064 0000")
        << QStringLiteral("\n      电压: 3.6 V\n      位置: 1\n      X轴: -200   Y轴: 100    Z轴: 0    ")
        << id + QStringLiteral("[A2]<节点上报心跳>位置: 1  电压:3.6V") << 1;
    QTest::newRow("A2 too short") << 0xA2 << hex("00 24 00 00 00 FF38 0064 00") << QString()
                                  << id + QStringLiteral("[A2]<节点上报心跳>") << -1;
    // Lengths of 11, 17 and 19 bytes decode, while 10 and 20 do not. The extra bytes give PCI 0x15
    // = 21, a status byte, signal 0x1F = 31, battery 0x50 = 80 %, the space state, and signed SNR
    // and RSRQ (FB is −5, F0 is −16).
    QTest::newRow("A2 NB-IoT faults and shake")
        << 0xA2 << hex("00 1E 00 02 15 000A 0014 FFF6 85 1F 50 01 FB F0")
        << QStringLiteral("\n      电压: 3 V\n      位置: 3\n      X轴: 10     Y轴: 20     Z轴: -10  "
                          "\n      NB通信基站PCI号码: 21"
                          "\n      异常状态: 地磁传感器异常；地磁基准值异常；"
                          "\n      心跳类型: 晃动心跳；"
                          "\n      信号强度(0~99): 31"
                          "\n      电量百分比(0~100): 80%"
                          "\n      车位状态: 有车"
                          "\n      信噪比SNR: -5"
                          "\n      信号接收质量RSRQ: -16")
        << id + QStringLiteral("[A2]<节点上报心跳>位置: 3  电压:3V 有车") << 3;
    // Status byte 0x60 gives no fault text and three heartbeat types, while 0x85 above gives two
    // faults and a shake.
    QTest::newRow("A2 NB-IoT backup servers, longest")
        << 0xA2 << hex("00 25 00 00 00 0000 0000 0000 60 63 64 00 05 7F 00 00")
        << QStringLiteral("\n      电压: 3.7 V\n      位置: 1\n      X轴: 0      Y轴: 0      Z轴: 0    "
                          "\n      NB通信基站PCI号码: 0"
                          "\n      异常状态: 无"
                          "\n      心跳类型: 正常心跳；发往备用服务器0心跳；发往备用服务器1心跳；"
                          "\n      信号强度(0~99): 99"
                          "\n      电量百分比(0~100): 100%"
                          "\n      车位状态: 无车"
                          "\n      信噪比SNR: 5"
                          "\n      信号接收质量RSRQ: 127")
        << id + QStringLiteral("[A2]<节点上报心跳>位置: 1  电压:3.7V 无车") << 1;
    QTest::newRow("A2 too long") << 0xA2 << QByteArray(20, '\0') << QString()
                                 << id + QStringLiteral("[A2]<节点上报心跳>") << -1;

    // 0x19 = 25 tenths shows as 2.5 s. Ten bytes are needed.
    QTest::newRow("A4 data report") << 0xA4 << hex("00 00000019 00 00 00 00 00")
                                    << QStringLiteral("\n      发送延时（秒）: 2.5")
                                    << id + QStringLiteral("[A4]<节点上报数据>") << -1;
    QTest::newRow("A4 too short") << 0xA4 << hex("00 00000019 00 00 00 00") << QString()
                                  << id + QStringLiteral("[A4]<节点上报数据>") << -1;

    const QString selfReport = QStringLiteral("\n      工作类型: 2-交通详情"
                                              "\n      运行基站ID：1234"
                                              "\n      载波频率（KHz）: 433000"
                                              "\n      空中速率（bps）: 4560"
                                              "\n      位置: 5"
                                              "\n      功能固件版本: 010245"
                                              "\n      硬件类型: 【无线433】（静态专用）地磁 + 微波（128K）");
    // The 14-byte self-report holds: work byte 0x12 (type from the low nibble), station 1234, a
    // three-byte frequency, air-rate code 03, a position byte shown plus one, and the firmware
    // version, whose last byte 0x45 selects the hardware text.
    const QByteArray selfReportData = hex("00 12 1234 069B68 03 00 04 00 010245");
    QTest::newRow("A8 self-report") << 0xA8 << selfReportData << selfReport
                                    << id + QStringLiteral("[A8]<节点登录基站>位置: 5 ") << 5;
    // The server, signal and clock lines need 30 bytes. At 29 bytes the extra bytes are ignored
    // and the text is that of the bare report.
    QTest::newRow("A8 29 bytes has no server lines")
        << 0xA8 << selfReportData + hex("00 010003 1F90 C0A80164 3C 00 6553F1") << selfReport
        << id + QStringLiteral("[A8]<节点登录基站>位置: 5 ") << 5;
    // The port is 0x1F90 = 8080 and the signal is 0x3C = 60. The last four bytes are a UTC count
    // shown in the local zone set by initTestCase.
    QTest::newRow("A8 with server and clock")
        << 0xA8 << selfReportData + hex("00 010003 1F90 C0A80164 3C 00 6553F100")
        << selfReport
               + QStringLiteral("\n      启动固件版本: 010003"
                                "\n      应用服务器IP/PORT: 192.168.1.100:8080"
                                "\n      信号强度（0~99）: 60"
                                "\n      UTC时间: 2023/11/15 06:13:20")
        << id + QStringLiteral("[A8]<节点登录基站>位置: 5 ") << 5;
    QTest::newRow("A8 too short") << 0xA8 << selfReportData.left(13) << QString()
                                  << id + QStringLiteral("[A8]<节点登录基站>") << -1;

    // These codes have names in the header but no decoder, so only the node ID line is added and
    // position stays −1.
    QTest::newRow("A3 outside the table") << 0xA3 << QByteArray(40, char(0x01)) << QString()
                                          << id + QStringLiteral("[A3]<节点调试信息>") << -1;
    QTest::newRow("80 outside the table") << 0x80 << hex("00 00 00 00 00 01 00 00 05") << QString()
                                          << id + QStringLiteral("[80]<停车状态/节点休眠（请升级固件）>") << -1;
    QTest::newRow("52 station code") << 0x52 << hex("00 0000 0074") << QString()
                                     << id + QStringLiteral("[52]<读取基站>") << -1;
}

void TestNode::analysisFrame()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QString, lines);
    QFETCH(QString, summary);
    QFETCH(int, position);

    FrameStruct frame;
    frame.type = DEVICE_NODE;
    frame.id = QStringLiteral("00A1B2");
    frame.code = uchar(code);
    frame.data = data;

    Node node;
    const FrameAnalysis r = node.analysisFrame(frame);
    // The qualified call bypasses Node's override to get the plain header. Node must keep that
    // detail, then add its ID line and then the code lines, and must leave seq, code and name
    // unchanged.
    const FrameAnalysis header = node.Device::analysisFrame(frame);
    QCOMPARE(r.detail, header.detail + QStringLiteral("\n    节点编号: 00A1B2") + lines);
    QCOMPARE(r.summary, summary);
    QCOMPARE(r.position, position);
    QCOMPARE(r.seq, header.seq);
    QCOMPARE(r.code, header.code);
    QCOMPARE(r.name, header.name);
}

// A frame too short to decode must leave the node's members untouched. Once it decodes, A2 sets
// voltage (0x24 → 3.6) and A8 sets workType from the low nibble of byte 1 (F1 → 1).
void TestNode::analysisFrameUpdatesNode()
{
    Node node;
    node.voltage = 9.9;
    node.workType = 7;
    FrameStruct frame;
    frame.id = QStringLiteral("00A1B2");

    frame.code = 0xA2;
    frame.data = hex("00 24 00 00 00 FF38 0064 00"); // one byte short
    node.analysisFrame(frame);
    QCOMPARE(node.voltage, 9.9);
    frame.data += char(0);
    node.analysisFrame(frame);
    QCOMPARE(node.voltage, 3.6);

    frame.code = 0xA8;
    frame.data = hex("00 F1 1234 069B68 03 00 04 00 0102"); // one byte short
    node.analysisFrame(frame);
    QCOMPARE(node.workType, 7);
    frame.data += char(0x45);
    node.analysisFrame(frame);
    QCOMPARE(node.workType, 1);
}

// start is the register address of the first byte, and each byte's row depends on its own address.
// A row whose register does not fit entirely inside the page is left out, so an empty page or an
// unmapped range yields nothing.
void TestNode::displayCache_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("one size byte") << 0x75 << hex("20") << QStringLiteral("\n节点启动固件大小(单位:KB)：32");
    // The page starts at 0x71, so the four-byte version at 0x70 is cut and 0x71–0x73 give no row.
    // 0x74 = 85 reads as present, 0x75 = 40 is 64 KB, and 0x7B = 05 is 5 KB. X and Y are signed
    // 16-bit values at 0x80 and 0x82. Z would need 0x84–0x85, but the page ends at 0x84.
    QTest::newRow("firmware area, both ends cut")
        << 0x71 << hex("000000 85 40 01020304 90 05 0A0B0C0D FF38 0064 00")
        << QStringLiteral("\n节点启动固件存在：是"
                          "\n节点启动固件大小(单位:KB)：64"
                          "\n节点启动固件版本号（前端接收到的标识）：01020304"
                          "\n节点功能固件存在：否"
                          "\n节点功能固件大小(单位:KB)：5"
                          "\n节点功能固件版本号（前端接收到的标识）：0A0B0C0D"
                          "\nX轴初始基准值：-200"
                          "\nY轴初始基准值：100");
    QTest::newRow("present flag 05") << 0x74 << hex("05") << QStringLiteral("\n节点启动固件存在：否");
    // The function firmware row reads registers 1 to 3, so a page of three bytes from address 0
    // stops one short.
    QTest::newRow("function firmware row needs all three bytes") << 0 << hex("000102") << QString();
    // A node's register 1 holds its own firmware version, not a station's.
    QTest::newRow("function firmware row") << 0 << hex("00010203") << QStringLiteral("\n节点功能固件版本：010203");
    QTest::newRow("auto-detected boot version")
        << 0x70 << hex("0A0B0C0D") << QStringLiteral("\n节点启动固件版本号（代码自动检测）：0A0B0C0D");
    QTest::newRow("second base values")
        << 0x86 << hex("8000 7FFF FFFF")
        << QStringLiteral("\nX轴第二基准值：-32768\nY轴第二基准值：32767\nZ轴第二基准值：-1");
    // 0x0102 = 258 and 0x0304 = 772. The frequencies are three-byte values at 0x208, 0x20C and
    // 0x210, and 0x066AD0 is 393216 + 27344 = 420560.
    QTest::newRow("timers and frequencies")
        << 0x202 << hex("0102 0304 0000 069B68 00 077A10 00 066AD0")
        << QStringLiteral("\n节点（无线）唤醒剩余时间(单位:秒)：258"
                          "\n节点（无线/MCU）休眠剩余时间(单位:秒)：772"
                          "\n在线升级载波频率：433000"
                          "\n运行基站第0路无线载波频率：490000"
                          "\n运行基站第1路无线载波频率：420560");
    // From 0x434: a three-byte frequency, then packet sequence 0x1F = 31 at 0x438, resend count 7
    // at 0x439, and state 01 at 0x43A, which means the set frequency.
    QTest::newRow("current frequency, configured")
        << 0x434 << hex("069B68 00 1F 07 01")
        << QStringLiteral("\n当前运行频点 载波频率：433000\n数据包序号：0~31循环：31\n重发数据包序号：0 ~ 7不循环：7"
                          "\n当前频点状态：设置的运行频点");
    // State 2 and state 3 name hop channels 0 and 1. Values outside 1 to 3, such as 0 or 4, are
    // shown as a data error.
    QTest::newRow("frequency state 2") << 0x43A << hex("02") << QStringLiteral("\n当前频点状态：跳频的第0路频点");
    QTest::newRow("frequency state 3") << 0x43A << hex("03") << QStringLiteral("\n当前频点状态：跳频的第1路频点");
    QTest::newRow("frequency state 0") << 0x43A << hex("00") << QStringLiteral("\n当前频点状态：数据错误");
    QTest::newRow("frequency state 4") << 0x43A << hex("04") << QStringLiteral("\n当前频点状态：数据错误");
    QTest::newRow("unmapped registers") << 0x300 << QByteArray(64, '\1') << QString();
    QTest::newRow("empty page") << 0x75 << QByteArray() << QString();
}

void TestNode::displayCache()
{
    QFETCH(int, start);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Node::displayCache(start, bytes), text);
}

QTEST_GUILESS_MAIN(TestNode)
#include "tst_node.moc"
