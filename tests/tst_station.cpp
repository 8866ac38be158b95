// Station parameter, status and APN blocks: decoding into members and text,
// and the blocks written back.

#include <QRandomGenerator>
#include <QtTest>

#include "core/device/station.h"
#include "deathtest.h"

namespace {

QByteArray hex(const char *text)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the spaced byte strings in
    // this file decode as written.
    return QByteArray::fromHex(text);
}

void put(QByteArray &block, int offset, const char *bytes)
{
    const QByteArray value = hex(bytes);
    // Overwrites in place. The block keeps its length as long as the bytes fit inside it.
    block.replace(offset, value.size(), value);
}

// Every byte the station does not model holds its own offset, so a byte
// that is lost or moved on write-back shows up.
QByteArray knownParameterBlock()
{
    // Each filler byte equals its own offset, so an untouched byte copied back shows its position.
    // For example, offset 0x4A holds 0x4A, which is why the expected command ends 4A 4B … 53.
    QByteArray block(116, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i);
    // Multi-byte fields are big-endian here. For example, 27 DC at 48 is 0x27DC = 10204, and 06 9B
    // 68 at 13 is 0x069B68 = 433000.
    put(block, 1, "10 25 21");           // firmware 102521: 4G, 128K flash
    put(block, 6, "C0 DE");              // serial number
    put(block, 8, "51");                 // PCB code 1
    put(block, 10, "12 34");             // station ID
    put(block, 12, "5A");
    put(block, 13, "06 9B 68 02 07 03"); // 433000 kHz, 2600 bps, power 7, 9600
    put(block, 24, "18");
    put(block, 25, "06 89 D4 09 06 07"); // 428500 kHz, rate 9, power 6, 115200
    put(block, 35, "ED");                // 115200, 2 stop bits, even, 8 bits
    put(block, 36, "C0 A8 01 64");       // 192.168.1.100
    put(block, 40, "0A 00 00 C8");       // 10.0.0.200
    put(block, 44, "C0 A8 01 FE");       // 192.168.1.254
    put(block, 48, "27 DC 46 51");       // ports 10204 and 18001
    // Offset 55 (03) is netMode, and offset 56 (35) splits into workMode 5 in the low nibble and
    // workModeHigh 3 in the high nibble.
    put(block, 54, "51 03 35 39 3A 3B"); // flags, TCP Server, mode 0x35
    put(block, 60, "02 58 0C 2D D9 00"); // 600 s, 12 h, 45 min, interfaces, no report
    put(block, 70, "FF FF FE 00");       // 255.255.254.0
    put(block, 113, "01 00 07");         // boot firmware
    return block;
}

const char *const KNOWN_PARAMETER_TEXT =
        "基站ID：0x1234"
        "\n基站序列号：0xC0DE"
        "\n功能固件版本号：0x102521"
        "\n启动固件版本号：0x010007"
        "\n硬件类型：4G(flash 容量：等于 128K)"
        "\nPCB版本号：KT_BASE_V0.9.4.3_B"
        "\n基站工作方式：5-运行0(RS232-1)"
        "\n第0路无线载波频率（KHz）：433000"
        "\n     无线空中速率（bps）：2600"
        "\n     无线发送/接收功率（dBm）：20"
        "\n     无线串口波特率（bps）：9600"
        "\n第1路无线载波频率（KHz）：428500（禁用）"
        "\n     无线空中速率（bps）：数据错误(9)"
        "\n     无线发送/接收功率（dBm）：18"
        "\n     无线串口波特率（bps）：115200"
        "\n485串口属性："
        "\n  波特率：115200  停止位：2  校验位：偶  数据位：8"
        "\n基站IP/PORT：192.168.1.100:10204"
        "\n服务器IP/PORT：10.0.0.200:18001"
        "\n网关：192.168.1.254"
        "\n子网掩码：255.255.254.0"
        "\n网口PORT随机：是\t网口MAC随机：否"
        "\n上报信号强度：是"
        "\n失联后重新登陆：否"
        "\n网口工作模式：TCP Server"
        "\n心跳发送周期（秒）：600"
        "\n最长休眠时间限制（时）：12"
        "\n节点超时失联时间（分）：45"
        "\n定时上报节点状态（分，0-禁止上报）：0"
        "\n通信接口使能："
        "\n    4G网络：   使能"
        "\n    RS232：    禁能"
        "\n    蓝牙：     禁能"
        "\n    RS485：    使能"
        "\n    无线-0：   使能"
        "\n    无线-1：   禁能"
        "\n    网口：     使能";

// A status block whose first 20 bytes show every part of the short text.
QByteArray knownStatusBlock()
{
    // Bytes not listed stay zero, so the later fields read as zero unless a test overwrites them.
    QByteArray block(60, '\0');
    // 0x00015FCD = 90061 s = 86400 + 3600 + 60 + 1, which the text shows as one day, one hour, one
    // minute and one second.
    put(block, 0, "00 01 5F CD");                   // 90061 s
    put(block, 5, "03 01 00 02 03 00 07");          // interface states
    put(block, 12, "1F 7B 01 80 01 00 01 02");      // RSSI 31, 12.3 V, scan, bitmap, error 2
    put(block, 20, "00 05 01 2C");                  // 5 and 300 minutes
    put(block, 32, "00 01 00 00 17 00 00 03");      // 65536 s, state bits 0-2 and 4, 3 misses
    put(block, 40, "00 11 22 33 44 55");            // MAC
    return block;
}

QString knownStatusShortText()
{
    QString text = QStringLiteral("运行时长：1天1时1分1秒\n基站电压：12.3V\n频点占用情况：");
    // The 32 channels are spaced 500 kHz apart from 422300. The test expects channels 0, 15 and 31
    // to be marked occupied from the bitmap bytes.
    const QList<int> occupied = {0, 15, 31};
    for (int i = 0; i < 32; ++i) {
        text += QStringLiteral("\n  %1").arg(422300 + 500 * i)
                + (occupied.contains(i) ? QStringLiteral("  ->占用") : QStringLiteral("  空闲"));
    }
    return text + QStringLiteral(
            "\n硬件设备使用情况："
            "\n  RS232-0            通信接口状态：硬件存在，初始化成功"
            "\n  RS232-1            通信接口状态：硬件存在，初始化失败"
            "\n  BLUE-0             通信接口状态：硬件不存在，初始化失败"
            "\n  RS485-0            通信接口状态：硬件不存在，初始化成功"
            "\n  WL-0               通信接口状态：硬件存在，初始化成功"
            "\n  WL-1               通信接口状态：硬件不存在，初始化失败"
            "\n  RJ45/4G            通信接口状态：硬件存在，已连接服务器，有客户端连上");
}

// %1 is filled with the interface-specific lines: the RJ45 line for Ethernet firmware, or the two
// 4G lines.
const char *const KNOWN_STATUS_TAIL =
        "\n最近一次收/发数据，距今时间（单位：分钟）:"
        "\n  第0路无线：5"
        "\n  第1路无线：300"
        "\n网络状态:%1"
        "\n  网络活跃时间（跟服务器的失联时间，单位：秒）: 65536"
        "\n  注册状态: 已经注册"
        "\n  校时状态: 已经校时"
        "\n  服务器状态: 服务器在线"
        "\n  （上电后）节点数据同步状态: 同步中..."
        "\n  服务器连续无回复的次数: 3"
        "\n  网口mac地址: 00 11 22 33 44 55 ";

// IDs, enable byte, lengths 5/4/6, "CMNET", "user", "secret", zero fill.
QByteArray knownApnBlock(char enable)
{
    // Layout: six two-byte IDs (12 bytes), the enable byte at 12, three lengths at 13 to 15, then
    // the three texts. Each text is followed by a zero. The password's zero at 33 comes from the
    // zero fill up to 76 bytes.
    QByteArray block = hex("12 34 AB CD 00 01 FF FF 00 00 00 A0") + enable + hex("05 04 06")
            + "CMNET" + '\0' + "user" + '\0' + "secret";
    return block + QByteArray(76 - block.size(), '\0');
}

} // namespace

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void parseConfigDecodesWholeBlock();
    void parseConfigFieldCases_data();
    void parseConfigFieldCases();
    void parseConfigShortBlockResetsFromPresentBytes();
    void buildConfigWritesBackWhatWasRead();
    void buildConfigTakesEditedMembers();
    void buildConfigIpTexts_data();
    void buildConfigIpTexts();
    void buildConfigNeedsReadParameters();

    void statusByLength_data();
    void statusByLength();
    void statusWithoutScan();
    void statusNetworkPart_data();
    void statusNetworkPart();

    void apnRoundTrip_data();
    void apnRoundTrip();
    void apnTextsWithoutTerminator();
    void apnEmptyPasswordShownEmpty();
    void apnShortBlockKeepsFourDigitIds();
    void apnTextsFillTheBlock();
    void buildApnNeedsSixIds_data();
    void buildApnNeedsSixIds();

    void decodersSurviveAnyBlock();
};

void TestStation::defaults()
{
    // A Station that has parsed nothing: preset member values, no sub-station IDs and an empty
    // data. With empty data, buildConfigCmd cannot be used.
    Station station;
    QCOMPARE(station.getType(), DEVICE_STATION);
    QCOMPARE(station.netMode, 1);
    QCOMPARE(station.frequency0, 490000);
    QCOMPARE(station.frequency1, 420300);
    QCOMPARE(station.serverIp, QStringLiteral("192.168.1.150"));
    QCOMPARE(station.serverPort, 18000);
    QCOMPARE(station.stationPort, 10203);
    QCOMPARE(station.subnetMask, QStringLiteral("255.255.255.0"));
    QCOMPARE(station.heartbeat, 300);
    QCOMPARE(station.baudRate485, 3);
    QCOMPARE(station.dataBits485, 3);
    QVERIFY(!station.apnEnable);
    QVERIFY(station.subStationIdList.isEmpty());
    QVERIFY(station.data.isEmpty());
}

void TestStation::parseConfigDecodesWholeBlock()
{
    Station station;
    QByteArray block = knownParameterBlock();

    // parseConfig both returns the full text and keeps the raw block in data, which buildConfigCmd
    // later copies from.
    QCOMPARE(station.parseConfig(block), QString::fromUtf8(KNOWN_PARAMETER_TEXT));

    QCOMPARE(station.data, block);
    QCOMPARE(station.id, QStringLiteral("1234"));
    QCOMPARE(station.serialNumber, QStringLiteral("C0DE"));
    QCOMPARE(station.appVersion, QStringLiteral("102521"));
    QCOMPARE(station.bootVersion, QStringLiteral("010007"));
    QCOMPARE(station.workMode, 5);
    QCOMPARE(station.workModeHigh, 3);
    QCOMPARE(station.netMode, 3);
    QCOMPARE(station.frequency0, 433000);
    QCOMPARE(station.airRate0, 2);
    QCOMPARE(station.frequency1, 428500);
    QCOMPARE(station.airRate1, 9);
    QCOMPARE(station.stationIp, QStringLiteral("192.168.1.100"));
    QCOMPARE(station.stationPort, 10204);
    QCOMPARE(station.serverIp, QStringLiteral("10.0.0.200"));
    QCOMPARE(station.serverPort, 18001);
    QCOMPARE(station.gateway, QStringLiteral("192.168.1.254"));
    QCOMPARE(station.subnetMask, QStringLiteral("255.255.254.0"));
    QCOMPARE(station.nodeLostMinutes, 45);
    QCOMPARE(station.reportMinutes, 0);
    QCOMPARE(station.heartbeat, 600);
    QCOMPARE(station.maxSleepHours, 12);
    // The 485 byte 0xED = 1110 1101 splits, from the low bits up, into baud 5 (bits 0–2), stop 1
    // (bit 3), parity 2 (bits 4–5) and data 3 (bits 6–7).
    QCOMPARE(station.baudRate485, 5);
    QCOMPARE(station.stopBits485, 1);
    QCOMPARE(station.parity485, 2);
    QCOMPARE(station.dataBits485, 3);
}

void TestStation::parseConfigFieldCases_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expectedLine");

    QTest::newRow("hardware 0x21") << 3 << hex("21") << QStringLiteral("\n硬件类型：4G(flash 容量：等于 128K)\n");
    QTest::newRow("hardware 0x00") << 3 << hex("00")
                                   << QStringLiteral("\n硬件类型：V0.9.2 版本(flash 容量：小于等于 64K)\n");
    QTest::newRow("hardware 0x12") << 3 << hex("12") << QStringLiteral("\n硬件类型：W5500(flash 容量：等于 256K)\n");
    QTest::newRow("hardware 0xF3") << 3 << hex("F3") << QStringLiteral("\n硬件类型：未知(flash 容量：大于 256K)\n");
    // Each row changes one byte of the known block and looks for one line of the resulting text.
    // The four rows at offset 64 all write 0x10 to the interface byte, which leaves only wireless
    // 0 enabled.
    QTest::newRow("pcb 4") << 8 << hex("F4") << QStringLiteral("\nPCB版本号：其他3\n");
    QTest::newRow("pcb 5") << 8 << hex("05") << QStringLiteral("\nPCB版本号：其他\n");
    QTest::newRow("power 6") << 17 << hex("06") << QStringLiteral("\n     无线发送/接收功率（dBm）：18\n");
    QTest::newRow("power 0xFF") << 17 << hex("FF") << QStringLiteral("\n     无线发送/接收功率（dBm）：20\n");
    QTest::newRow("work mode 0x0F") << 56 << hex("0F") << QStringLiteral("\n基站工作方式：15\n");
    QTest::newRow("net mode 4") << 55 << hex("04") << QStringLiteral("\n网口工作模式：数据错误(4)\n");
    QTest::newRow("rs485 0x07") << 35 << hex("07")
                                << QStringLiteral("\n  波特率：数据错误(7)  停止位：1  校验位：无  数据位：5\n");
    QTest::newRow("rs485 0x30") << 35 << hex("30")
                                << QStringLiteral("\n  波特率：4800  停止位：1  校验位：数据错误(3)  数据位：5\n");
    QTest::newRow("flags 0x22") << 54 << hex("22")
                                << QStringLiteral("\n网口PORT随机：否\t网口MAC随机：是\n上报信号强度：否\n失联后重新登陆：是\n");
    QTest::newRow("only channel 0 enabled")
            << 64 << hex("10")
            << QStringLiteral("\n第0路无线载波频率（KHz）：433000\n");
    QTest::newRow("channel 1 disabled") << 64 << hex("10") << QStringLiteral("（KHz）：428500（禁用）\n");
    QTest::newRow("rs485 disabled") << 64 << hex("10") << QStringLiteral("\n485串口属性：（禁用）\n");
    QTest::newRow("interfaces 0x10")
            << 64 << hex("10")
            << QStringLiteral("\n通信接口使能：\n    4G网络：   禁能\n    RS232：    禁能\n    蓝牙：     禁能"
                              "\n    RS485：    禁能\n    无线-0：   使能\n    无线-1：   禁能\n    网口：     禁能");
}

void TestStation::parseConfigFieldCases()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, value);
    QFETCH(QString, expectedLine);

    QByteArray block = knownParameterBlock();
    block.replace(offset, value.size(), value);
    Station station;
    const QString text = station.parseConfig(block);
    // Each expected fragment is accepted anywhere in the text, so the rows need not quote whole
    // lines.
    QVERIFY2(text.contains(expectedLine) || text.endsWith(expectedLine), qPrintable(text));
}

void TestStation::parseConfigShortBlockResetsFromPresentBytes()
{
    Station station;
    // Offset 50 is present but 51 is not, so the server port keeps only its first byte: 0x46
    // instead of 0x4651. Fields lying wholly past the cut reset to zero or empty instead of
    // keeping the defaults.
    QByteArray block = knownParameterBlock().left(51); // server port cut after its first byte
    const QString text = station.parseConfig(block);

    QCOMPARE(station.data, block);
    QCOMPARE(station.id, QStringLiteral("1234"));
    QCOMPARE(station.serverPort, 0x46);
    QCOMPARE(station.netMode, 0);
    QCOMPARE(station.heartbeat, 0);
    QCOMPARE(station.subnetMask, QStringLiteral("0.0.0.0"));
    QCOMPARE(station.bootVersion, QString());
    QVERIFY(text.contains(QStringLiteral("\n启动固件版本号：0x\n")));
    QVERIFY(text.contains(QStringLiteral("\n网口PORT随机：否\t网口MAC随机：否\n上报信号强度：否\n失联后重新登陆：否")));

    QByteArray empty;
    const QString emptyText = station.parseConfig(empty);
    QVERIFY(emptyText.startsWith(QStringLiteral("基站ID：0x\n基站序列号：0x\n")));
    QVERIFY(emptyText.contains(QStringLiteral("\n硬件类型：V0.9.2 版本(flash 容量：小于等于 64K)\nPCB版本号：其他\n")));
    QCOMPARE(station.stationIp, QStringLiteral("0.0.0.0"));
    QCOMPARE(station.frequency0, 0);
}

void TestStation::buildConfigWritesBackWhatWasRead()
{
    Station station;
    QByteArray block = knownParameterBlock();
    station.parseConfig(block);
    station.serverPort = 0x1F90;

    // The command is block offsets 12 to 83, which is 72 bytes, so command index = offset − 12.
    // Everything not patched below must come back exactly as read.
    QByteArray expected = block.mid(12, 72);
    expected[0] = '\0';                      // register 12
    expected[12] = '\0';                     // register 24
    put(expected, 50 - 12, "1F 90");         // the edited server port
    put(expected, 55 - 12, "01");            // always TCP client
    put(expected, 58 - 12, "FF FF");
    put(expected, 69 - 12, "FF");
    QCOMPARE(station.buildConfigCmd().toHex(' '), expected.toHex(' '));
}

void TestStation::buildConfigTakesEditedMembers()
{
    Station station;
    QByteArray block = knownParameterBlock();
    station.parseConfig(block);
    station.frequency0 = 0x0A0B0C;
    // 0x104 is written as 04. The expected bytes also show 0xA6 at offset 56, from workModeHigh
    // 0xA and workMode 6, and 0x92 at offset 35, from 2 | 0 << 3 | 1 << 4 | 2 << 6.
    station.airRate0 = 0x104;          // only the low byte fits
    station.frequency1 = 0x010203;
    station.airRate1 = 1;
    station.baudRate485 = 2;
    station.stopBits485 = 0;
    station.parity485 = 1;
    station.dataBits485 = 2;
    station.stationIp = QStringLiteral("1.2.3.4");
    station.serverIp = QStringLiteral("5.6.7.8");
    station.gateway = QStringLiteral("9.10.11.12");
    station.stationPort = 0x1234;
    station.workMode = 6;
    station.workModeHigh = 0xA;
    station.heartbeat = 0x0102;
    station.maxSleepHours = 3;
    station.nodeLostMinutes = 4;
    station.reportMinutes = 5;
    station.subnetMask = QStringLiteral("255.0.0.0");

    // Expected bytes from offset 12 to 83. Unedited fields such as the flags 51, the interfaces D9
    // and the filler bytes keep the values that were read.
    const QByteArray expected = hex(
            "00 0A 0B 0C 04 07 03 13 14 15 16 17"
            "00 01 02 03 01 06 07 1F 20 21 22 92"
            "01 02 03 04 05 06 07 08 09 0A 0B 0C 12 34 46 51"
            "34 35 51 01 A6 39 FF FF 01 02 03 04 D9 05 42 43 44 FF"
            "FF 00 00 00 4A 4B 4C 4D 4E 4F 50 51 52 53");
    QCOMPARE(station.buildConfigCmd().toHex(' '), expected.toHex(' '));
}

void TestStation::buildConfigIpTexts_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << QStringLiteral("172.16.0.9") << hex("AC 10 00 09");
    // Parts are read as decimal even with leading zeros, so 010 gives 0x0A. Any malformed text
    // writes four zero bytes.
    QTest::newRow("leading zeros") << QStringLiteral("010.001.000.255") << hex("0A 01 00 FF");
    QTest::newRow("three parts") << QStringLiteral("10.0.0") << hex("00 00 00 00");
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << hex("00 00 00 00");
    QTest::newRow("octet over 255") << QStringLiteral("1.2.3.256") << hex("00 00 00 00");
    QTest::newRow("not a number") << QStringLiteral("a.b.c.d") << hex("00 00 00 00");
    QTest::newRow("blank around") << QStringLiteral(" 1.2.3.4") << hex("00 00 00 00");
    QTest::newRow("signed part") << QStringLiteral("1.2.+3.4") << hex("00 00 00 00");
    QTest::newRow("empty") << QString() << hex("00 00 00 00");
}

void TestStation::buildConfigIpTexts()
{
    QFETCH(QString, ip);
    QFETCH(QByteArray, written);

    Station station;
    QByteArray block = knownParameterBlock();
    station.parseConfig(block);
    station.serverIp = ip;
    station.subnetMask = ip;
    const QByteArray command = station.buildConfigCmd();
    // The server IP sits at offset 40 and the mask at 70, so they appear at command indexes 28 and
    // 58.
    QCOMPARE(command.mid(40 - 12, 4), written);
    QCOMPARE(command.mid(70 - 12, 4), written);
}

void TestStation::buildConfigNeedsReadParameters()
{
    // runInChild runs the lambda in a child so the failed assertion ends only the child. The check
    // names the expression and the source file the child is expected to die at.
    const DeathResult neverRead = runInChild([] { Station().buildConfigCmd(); });
    QVERIFY_DIED_AT(neverRead, QStringLiteral("this->data.length() > 83"), QStringLiteral("core/device/station.cpp"));

    const DeathResult shortBlock = runInChild([] {
        Station station;
        QByteArray block = knownParameterBlock().left(83);
        station.parseConfig(block);
        station.buildConfigCmd();
    });
    QVERIFY(shortBlock.died);

    Station station;
    // 84 bytes is the shortest block buildConfigCmd accepts, since it copies through offset 83.
    QByteArray block = knownParameterBlock().left(84);
    station.parseConfig(block);
    QCOMPARE(station.buildConfigCmd().size(), 72);
}

void TestStation::statusByLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("withNetwork");

    QTest::newRow("20") << 20 << false;
    QTest::newRow("54") << 54 << false;
    QTest::newRow("55") << 55 << true;
    QTest::newRow("60") << 60 << true;
}

void TestStation::statusByLength()
{
    QFETCH(int, length);
    QFETCH(bool, withNetwork);

    Station station;
    // Blocks of 20 to 54 bytes give only the short text. From 55 bytes on, the network tail
    // follows. With appVersion never set, error code 2 is reported as the RJ45 fault.
    QByteArray block = knownStatusBlock().left(length);
    const QString rj45 = QStringLiteral("\n  RJ45网口异常情况：网线异常，网线拔掉等");
    const QString expected = knownStatusShortText()
            + (withNetwork ? QString::fromUtf8(KNOWN_STATUS_TAIL).arg(rj45) : QString());
    QCOMPARE(station.parseStatus(block), expected);

    // Fewer than 20 bytes is too short even for the short text, and the result is an empty string.
    QByteArray tooShort = block.left(19);
    QCOMPARE(station.parseStatus(tooShort), QString());
}

void TestStation::statusWithoutScan()
{
    Station station;
    QByteArray block = knownStatusBlock().left(20);
    // Offset 14 is the scan byte. Any value other than 01 seems to mean no scan was made, so no
    // channel list is printed.
    block[14] = char(0xFE);
    const QString text = station.parseStatus(block);
    QVERIFY(text.contains(QStringLiteral("\n频点占用情况：没有扫频\n硬件设备使用情况：")));
    QVERIFY(!text.contains(QStringLiteral("422300")));
}

void TestStation::statusNetworkPart_data()
{
    QTest::addColumn<QString>("appVersion");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("expected");

    // The station's appVersion, not the status block, chooses the lines: "102521" gives the two 4G
    // lines, while "102511" or an empty version gives the RJ45 line. For 4G, an RSSI of 0 or 99 is
    // shown as unknown.
    QTest::newRow("4G, RSSI 31") << QStringLiteral("102521") << 31 << 2
                                 << QStringLiteral("\n  4G网络RSSI信号强度换算值: 31\n  4G异常情况：检测不到sim卡");
    QTest::newRow("4G, RSSI 99") << QStringLiteral("102521") << 99 << 1
                                 << QStringLiteral("\n  4G网络RSSI信号强度换算值: 未知\n  4G异常情况：AT指令无回应");
    QTest::newRow("4G, RSSI 0") << QStringLiteral("102521") << 0 << 4
                                << QStringLiteral("\n  4G网络RSSI信号强度换算值: 未知\n  4G异常情况：数据错误(4)");
    QTest::newRow("4G, RSSI 98") << QStringLiteral("102521") << 98 << 0
                                 << QStringLiteral("\n  4G网络RSSI信号强度换算值: 98\n  4G异常情况：无异常");
    QTest::newRow("Ethernet") << QStringLiteral("102511") << 31 << 3
                              << QStringLiteral("\n  RJ45网口异常情况：跟TCP SERVER建立连接通不过");
    QTest::newRow("never read") << QString() << 31 << 0 << QStringLiteral("\n  RJ45网口异常情况：无异常");
}

void TestStation::statusNetworkPart()
{
    QFETCH(QString, appVersion);
    QFETCH(int, rssi);
    QFETCH(int, errorCode);
    QFETCH(QString, expected);

    Station station;
    station.appVersion = appVersion;
    QByteArray block = knownStatusBlock();
    // Offset 12 holds the RSSI and offset 19 holds the error code, as in knownStatusBlock.
    block[12] = char(rssi);
    block[19] = char(errorCode);
    QCOMPARE(station.parseStatus(block), knownStatusShortText() + QString::fromUtf8(KNOWN_STATUS_TAIL).arg(expected));
    // parseStatus must not change appVersion.
    QCOMPARE(station.appVersion, appVersion);
}

void TestStation::apnRoundTrip_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("enabled") << knownApnBlock(0x01) << true;
    QTest::newRow("disabled") << knownApnBlock(char(0xFF)) << false;
}

void TestStation::apnRoundTrip()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, enabled);

    Station station;
    // The password is always shown masked. The block is then rebuilt from the parsed members and
    // must match byte for byte, whether enabled (01) or disabled (FF).
    QCOMPARE(station.parseApn(block),
             QStringLiteral("Apn使能：%1\n    APN名称：CMNET\n    用户名：user\n    密码：******")
                     .arg(enabled ? QStringLiteral("是") : QStringLiteral("否")));
    QCOMPARE(station.subStationIdList,
             QStringList({"1234", "ABCD", "0001", "FFFF", "0000", "00A0"}));
    QCOMPARE(station.apnEnable, enabled);
    QCOMPARE(station.apnName, QStringLiteral("CMNET"));
    QCOMPARE(station.apnUser, QStringLiteral("user"));
    QCOMPARE(station.apnPassword, QStringLiteral("secret"));
    QCOMPARE(station.buildApnCmd().toHex(' '), block.toHex(' '));
}

void TestStation::apnTextsWithoutTerminator()
{
    Station station;
    QByteArray block = knownApnBlock(0x01);
    // Index 21 is the zero after the five-letter name. Without it, the name comes back empty,
    // while the user name, found from its own length, still parses.
    block[16 + 5] = 'X';           // the name runs into the user name
    block[18 + 5 + 4 + 6] = 'Y';   // the password has no zero after it
    QCOMPARE(station.parseApn(block),
             QStringLiteral("Apn使能：是\n    APN名称：\n    用户名：user\n    密码："));
    QCOMPARE(station.apnPassword, QString());

    QByteArray nameLengthTooShort = knownApnBlock(0x00);
    // A length of 4 puts the expected zero at index 20, which holds the letter T, so the name is
    // rejected. An enable byte of 00 also reads as disabled.
    nameLengthTooShort[13] = 4;    // the zero is expected on the last letter
    station.parseApn(nameLengthTooShort);
    QVERIFY(!station.apnEnable);
    QCOMPARE(station.apnName, QString());

    // 33 bytes cuts off the password's trailing zero at index 33, so the password comes back empty
    // while the user name survives.
    QByteArray pastTheEnd = knownApnBlock(0x01).left(33); // password zero missing
    station.parseApn(pastTheEnd);
    QCOMPARE(station.apnUser, QStringLiteral("user"));
    QCOMPARE(station.apnPassword, QString());
}

void TestStation::apnEmptyPasswordShownEmpty()
{
    Station station;
    // Lengths 3, 0 and 0, so the user name and password are empty texts, each still followed by
    // its zero. A shown password of empty stays empty rather than masked.
    const QByteArray block = hex("0000 0000 0000 0000 0000 0000 01 03 00 00") + "net" + QByteArray(57, '\0');
    QCOMPARE(block.size(), 76);
    QCOMPARE(station.parseApn(block), QStringLiteral("Apn使能：是\n    APN名称：net\n    用户名：\n    密码："));
    QCOMPARE(station.buildApnCmd().toHex(' '), block.toHex(' '));
}

void TestStation::apnShortBlockKeepsFourDigitIds()
{
    Station station;
    // The missing fourth byte reads as zero, giving AB00, and the missing IDs become 0000. There
    // are still six IDs, so buildApnCmd can run.
    station.parseApn(hex("12 34 AB"));
    QCOMPARE(station.subStationIdList, QStringList({"1234", "AB00", "0000", "0000", "0000", "0000"}));
    QVERIFY(!station.apnEnable);
    QCOMPARE(station.buildApnCmd().size(), 76);
}

void TestStation::apnTextsFillTheBlock()
{
    Station station;
    station.subStationIdList = QStringList({"0001", "0002", "0003", "0004", "0005", "0006"});
    station.apnEnable = true;
    station.apnName = QString(20, QLatin1Char('n'));
    station.apnUser = QString(20, QLatin1Char('u'));
    station.apnPassword = QString(17, QLatin1Char('p'));
    // 20 + 1 + 20 + 1 + 17 + 1 = 60 text bytes after the 16-byte header fill the 76-byte block
    // exactly. The lengths are written as 0x14, 0x14 and 0x11.
    const QByteArray full = station.buildApnCmd();
    QCOMPARE(full.size(), 76);
    QCOMPARE(full.mid(12, 4), hex("01 14 14 11"));
    QCOMPARE(full.mid(16), QByteArray(20, 'n') + '\0' + QByteArray(20, 'u') + '\0' + QByteArray(17, 'p') + '\0');

    Station reader;
    reader.parseApn(full);
    QCOMPARE(reader.apnPassword, station.apnPassword);
}

void TestStation::buildApnNeedsSixIds_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("expression");

    // buildApnCmd aborts unless there are at least six IDs and each is exactly four characters.
    QTest::newRow("never read") << QStringList() << QStringLiteral("subStationIdList.length() >= 6");
    QTest::newRow("five") << QStringList({"0001", "0002", "0003", "0004", "0005"})
                          << QStringLiteral("subStationIdList.length() >= 6");
    QTest::newRow("three digits") << QStringList({"0001", "0002", "003", "0004", "0005", "0006"})
                                  << QStringLiteral("subStationIdList[i].length() == 4");
}

void TestStation::buildApnNeedsSixIds()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, expression);

    const DeathResult result = runInChild([&ids] {
        Station station;
        station.subStationIdList = ids;
        station.buildApnCmd();
    });
    QVERIFY_DIED_AT(result, expression, QStringLiteral("core/device/station.cpp"));
}

void TestStation::decodersSurviveAnyBlock()
{
    // A fixed seed repeats the same bytes on every run, so a failing length can be reproduced.
    QRandomGenerator random(20240305);
    for (int length = 0; length <= 300; ++length) {
        QByteArray block(length, '\0');
        random.generate(block.begin(), block.end());
        Station station;
        station.appVersion = QStringLiteral("102521");
        // All three decoders must accept any length from 0 to 300 bytes of noise without crashing.
        station.parseConfig(block);
        station.parseStatus(block);
        station.parseApn(block);
        QCOMPARE(station.subStationIdList.size(), 6);
        // buildApnCmd starts with the block's first 12 bytes, padded with zeros when the block is
        // shorter. For example, length 5 gives five block bytes and seven zeros.
        QCOMPARE(station.buildApnCmd().left(12), block.left(12) + QByteArray(12 - qMin(12, length), '\0'));
        // buildConfigCmd is only called where the block reaches 84 bytes, since shorter data
        // aborts.
        if (length >= 84)
            QCOMPARE(station.buildConfigCmd().size(), 72);
    }
}

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
