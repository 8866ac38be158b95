// Station traffic: the answers to a station's reports, the text of its
// frames and the text of its register pages.

#include <QDateTime>
#include <QRandomGenerator>
#include <QtTest>

#include <climits>

#include "core/device/station.h"

namespace {

// Parses hex text; QByteArray::fromHex skips the spaces that the tables put between bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds a station frame in the shape the parser hands over. It defaults to long format and
// station id 1234, which is why every expected reply carries 12 34 after AB AB 00.
FrameStruct stationFrame(unsigned char code, const QByteArray &data, bool longFormat = true,
                         const QString &id = QStringLiteral("1234"))
{
    FrameStruct frame;
    frame.type = DEVICE_STATION;
    frame.longFormat = longFormat;
    frame.id = id;
    frame.code = code;
    frame.data = data;
    return frame;
}

// Fills the buffer from a seeded generator, so each fuzz run sees the same bytes and a failing
// input can be repeated.
QByteArray randomBytes(QRandomGenerator &random, int length)
{
    QByteArray bytes(length, '\0');
    random.generate(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

class TestStationFrames : public QObject
{
    Q_OBJECT

private slots:
    void replyToReports_data();
    void replyToReports();
    void replyToTimeRequest();

    void analysisFrame_data();
    void analysisFrame();

    void displayCache_data();
    void displayCache();

    void frameCodeSurvivesAnyFrame();
    void replySurvivesAnyStream();
    void displayCacheSurvivesAnyPage();
};

// Each row gives a report code, its data and the exact reply. A reply is AB AB 00, the id 12 34,
// the code, a two-byte length, a check byte and only the first data byte. The check byte makes the
// XOR of all bytes zero. For the heartbeat, AB^AB^00^12^34^12^00^01^05 = 30. Without data the
// length is 00 00, nothing is echoed and the check is 34.
void TestStationFrames::replyToReports_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("heartbeat") << 0x12 << hex("05") << hex("AB AB 00 12 34 12 00 01 30 05");
    QTest::newRow("heartbeat with readings") << 0x12 << hex("05 7B 1A 32 18 03 05 09 07 02")
                                             << hex("AB AB 00 12 34 12 00 01 30 05");
    QTest::newRow("heartbeat without data") << 0x12 << QByteArray() << hex("AB AB 00 12 34 12 00 00 34");
    QTest::newRow("registration") << 0x10 << hex("07 03 00 00 00 00 10 25 21")
                                  << hex("AB AB 00 12 34 10 00 01 30 07");
    QTest::newRow("report 0x13") << 0x13 << hex("01 02") << hex("AB AB 00 12 34 13 00 01 35 01");
    QTest::newRow("report 0x14") << 0x14 << hex("1F") << hex("AB AB 00 12 34 14 00 01 2C 1F");
    QTest::newRow("forwarded data") << 0x60 << hex("E1 2D 00 00 64 AB AB 0A 1B 2C A2")
                                    << hex("AB AB 00 12 34 60 00 01 A6 E1");
    // Replies to reads, writes and relays get no answer, and neither does code 0xFF.
    QTest::newRow("read reply") << 0x52 << hex("00 00 00 00 74") << QByteArray();
    QTest::newRow("write reply") << 0x53 << hex("00") << QByteArray();
    QTest::newRow("relay acknowledgement") << 0x68 << hex("00") << QByteArray();
    QTest::newRow("subscribe") << 0xFF << QByteArray() << QByteArray();
}

// Compares as spaced hex so that a mismatch prints byte by byte.
void TestStationFrames::replyToReports()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, answer);

    QCOMPARE(Station::reply(stationFrame(static_cast<unsigned char>(code), data)).toHex(' '), answer.toHex(' '));
}

// A time request is answered with the current clock, so the call is bracketed between two clock
// readings instead of expecting fixed bytes.
void TestStationFrames::replyToTimeRequest()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QByteArray answer = Station::reply(stationFrame(0x11, hex("05 AA BB")));
    const QDateTime after = QDateTime::currentDateTime();

    // The 17 bytes are eight header bytes with length 00 08, the check byte, the echoed first data
    // byte and seven time bytes.
    QCOMPARE(answer.size(), 17);
    QCOMPARE(answer.left(8).toHex(' '), hex("AB AB 00 12 34 11 00 08").toHex(' '));
    // The XOR over every byte, check byte included, must come out zero.
    char check = 0;
    for (char byte : answer)
        check ^= byte;
    QCOMPARE(int(check), 0);
    QCOMPARE(int(answer.at(9)), 0x05);

    auto at = [&answer](int i) { return int(static_cast<unsigned char>(answer.at(i))); };
    // Bytes 10 to 16 are year minus 2000, month, day, hour, minute, second and hundredths;
    // hundredths times 10 gives milliseconds.
    const QDateTime sent(QDate(2000 + at(10), at(11), at(12)), QTime(at(13), at(14), at(15), at(16) * 10));
    QVERIFY2(sent.isValid(), qPrintable(answer.toHex(' ')));
    // The reply carries only hundredths, so the lower bound is cut the same way. A before of
    // 9:00:00.347 becomes 9:00:00.340, which a sent time of 9:00:00.34 still meets.
    const QDateTime beforeInHundredths = before.addMSecs(-(before.time().msec() % 10));
    QVERIFY2(beforeInHundredths <= sent && sent <= after,
             qPrintable(sent.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + before.toString(Qt::ISODateWithMs)));
}

// Rows cover short and long frames. The first detail line splits the first data byte: the low five
// bits are the sequence and the high three the resend count, so E5 gives 5 and 7, and 3F gives 31
// and 1. Readings, sources and registration fields appear only for long frames with enough data.
void TestStationFrames::analysisFrame_data()
{
    QTest::addColumn<bool>("longFormat");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("appVersion");

    const QString node = QStringLiteral("0A1B2C");
    const QString station = QStringLiteral("1234");
    // The value seeded into appVersion; it changes only when a registration carries a firmware
    // version.
    const QString unchanged = QStringLiteral("AAAAAA");

    // In a short frame, codes FD and FF are labelled as server traffic whatever the id.
    QTest::newRow("short, server forward")
            << false << 0xFD << node << QByteArray()
            << QStringLiteral("▶▶标识序号：  0  重发序号： 0 \n  长度： 0     功能码： FD <服务器转发> \n  数据：  "
                              "\n    Nb服务器应答串口助手")
            << QStringLiteral("Nb服务器应答串口助手[FD]<服务器转发>") << unchanged;
    QTest::newRow("short, subscribe")
            << false << 0xFF << node << hex("E5")
            << QStringLiteral("▶▶标识序号：  5  重发序号： 7 \n  长度： 1     功能码： FF <订阅数据> \n  数据： E5  "
                              "\n    Nb服务器应答串口助手")
            << QStringLiteral("Nb服务器应答串口助手[FF]<订阅数据>") << unchanged;
    // Code D2 in a short frame counts as station traffic, and the detail shows only the last four
    // characters of the id.
    QTest::newRow("short, station read")
            << false << 0xD2 << node << hex("01 02")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 2     功能码： D2 <读取基站> \n  数据： 01 02  "
                              "\n    基站编号: 1B2C")
            << QStringLiteral("基站0A1B2C [D2]<读取基站>") << unchanged;
    QTest::newRow("short, to a node")
            << false << 0xA2 << node << hex("3F")
            << QStringLiteral("▶▶标识序号： 31  重发序号： 1 \n  长度： 1     功能码： A2 <节点上报心跳> \n  数据： 3F  "
                              "\n    基站发给节点 0A1B2C")
            << QStringLiteral("基站发给节点0A1B2C [A2]<节点上报心跳>") << unchanged;
    // Data that is decoded in a long heartbeat yields no readings when the frame is short.
    QTest::newRow("short, heartbeat code gets no readings")
            << false << 0x12 << node << hex("05 7B 1A 32 18 03 05 09 07 02")
            << QStringLiteral("▶▶标识序号：  5  重发序号： 0 \n  长度： 10     功能码： 12 <基站心跳> "
                              "\n  数据： 05 7B 1A 32 18 03 05 09 07 02  \n    基站发给节点 0A1B2C")
            << QStringLiteral("基站发给节点0A1B2C [12]<基站心跳>") << unchanged;
    // Worked numbers: 7B = 123 gives 12.3 V, 1A = 26 ℃, 32 = 50 %, and 18 03 05 09 07 02 gives
    // 2024/3/5 9:7:2 without zero padding.
    QTest::newRow("heartbeat")
            << true << 0x12 << station << hex("05 7B 1A 32 18 03 05 09 07 02")
            << QStringLiteral("▶▶标识序号：  5  重发序号： 0 \n  长度： 10     功能码： 12 <基站心跳> "
                              "\n  数据： 05 7B 1A 32 18 03 05 09 07 02  \n    基站编号: 1234"
                              "\n        时间： 2024/3/5 9:7:2\n        电压： 12.3 V"
                              "\n        温度： 26 ℃\n        湿度： 50 %")
            << QStringLiteral("基站1234 [12]<基站心跳> 2024/3/5 9:7:2 12.3V") << unchanged;
    // With twelve bytes the time comes from the last six: 63 0C 1F 17 3B 3B gives 2099/12/31
    // 23:59:59, and 64 = 100 gives 10 V.
    QTest::newRow("heartbeat, time in the last six bytes")
            << true << 0x12 << station << hex("05 64 00 00 AA BB 63 0C 1F 17 3B 3B")
            << QStringLiteral("▶▶标识序号：  5  重发序号： 0 \n  长度： 12     功能码： 12 <基站心跳> "
                              "\n  数据： 05 64 00 00 AA BB 63 0C 1F 17 3B 3B  \n    基站编号: 1234"
                              "\n        时间： 2099/12/31 23:59:59\n        电压： 10 V"
                              "\n        温度： 0 ℃\n        湿度： 0 %")
            << QStringLiteral("基站1234 [12]<基站心跳> 2099/12/31 23:59:59 10V") << unchanged;
    // Nine bytes are too few for readings, so neither the detail nor the summary gets them.
    QTest::newRow("heartbeat, nine bytes")
            << true << 0x12 << station << hex("05 7B 1A 32 03 05 09 07 02")
            << QStringLiteral("▶▶标识序号：  5  重发序号： 0 \n  长度： 9     功能码： 12 <基站心跳> "
                              "\n  数据： 05 7B 1A 32 03 05 09 07 02  \n    基站编号: 1234")
            << QStringLiteral("基站1234 [12]<基站心跳>") << unchanged;
    // The second byte packs the source into its low three bits and the strength into its high
    // five: 2D = 00101 101 gives 5 and 5. The last three bytes are the delay in tenths of a
    // second, so 00 00 64 = 100 gives 10 s.
    QTest::newRow("forwarded, antenna 0")
            << true << 0x60 << station << hex("01 2D 00 00 64")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 5     功能码： 60 <基站转发数据> "
                              "\n  数据： 01 2D 00 00 64  \n    基站编号: 1234"
                              "\n      数据来源：5-天线_0，信号强度： 5，延时10秒")
            << QStringLiteral("基站1234 [60]<基站转发数据>") << unchanged;
    // A strength of zero prints as not collected. Here 04 gives source 4, and 07 gives 0.7 s.
    QTest::newRow("forwarded, signal not collected")
            << true << 0x60 << station << hex("01 04 00 00 07")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 5     功能码： 60 <基站转发数据> "
                              "\n  数据： 01 04 00 00 07  \n    基站编号: 1234"
                              "\n      数据来源：4-RS485_0，信号强度：未采集，延时0.7秒")
            << QStringLiteral("基站1234 [60]<基站转发数据>") << unchanged;
    // Upper bounds: FF gives source 7 and strength 31, and FF FF FF = 16777215 tenths gives
    // 1677721.5 s.
    QTest::newRow("forwarded, strongest signal")
            << true << 0x60 << station << hex("01 FF FF FF FF")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 5     功能码： 60 <基站转发数据> "
                              "\n  数据： 01 FF FF FF FF  \n    基站编号: 1234"
                              "\n      数据来源：7-NET_0，信号强度：31，延时1677721.5秒")
            << QStringLiteral("基站1234 [60]<基站转发数据>") << unchanged;
    // With only the sequence byte, the source falls back to other, with no strength and zero
    // delay.
    QTest::newRow("forwarded, sequence byte only")
            << true << 0x60 << station << hex("01")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 1     功能码： 60 <基站转发数据> "
                              "\n  数据： 01  \n    基站编号: 1234"
                              "\n      数据来源：其他，信号强度：未采集，延时0秒")
            << QStringLiteral("基站1234 [60]<基站转发数据>") << unchanged;
    // The type comes from the low nibble of the second byte (F3 gives 3). The version comes from
    // the last three bytes and is also stored in appVersion.
    QTest::newRow("registration")
            << true << 0x10 << station << hex("01 F3 00 00 00 00 10 25 21")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 9     功能码： 10 <基站注册> "
                              "\n  数据： 01 F3 00 00 00 00 10 25 21  \n    基站编号: 1234"
                              "\n       基站类型：3-运行1(RS232-1、WLM-0)\n       基站固件版本：102521")
            << QStringLiteral("基站1234 [10]<基站注册> 类型：3-运行1(RS232-1、WLM-0) 固件版本：102521")
            << QStringLiteral("102521");
    // One byte short of the version, so appVersion keeps its seeded value.
    QTest::newRow("registration, eight bytes")
            << true << 0x10 << station << hex("01 F3 00 00 00 00 10 25")
            << QStringLiteral("▶▶标识序号：  1  重发序号： 0 \n  长度： 8     功能码： 10 <基站注册> "
                              "\n  数据： 01 F3 00 00 00 00 10 25  \n    基站编号: 1234")
            << QStringLiteral("基站1234 [10]<基站注册>") << unchanged;
    QTest::newRow("read reply")
            << true << 0x52 << station << hex("00 00 00 00 01 AA")
            << QStringLiteral("▶▶标识序号：  0  重发序号： 0 \n  长度： 6     功能码： 52 <读取基站> "
                              "\n  数据： 00 00 00 00 01 AA  \n    基站编号: 1234")
            << QStringLiteral("基站1234 [52]<读取基站>") << unchanged;
}

void TestStationFrames::analysisFrame()
{
    QFETCH(bool, longFormat);
    QFETCH(int, code);
    QFETCH(QString, id);
    QFETCH(QByteArray, data);
    QFETCH(QString, detail);
    QFETCH(QString, summary);
    QFETCH(QString, appVersion);

    Station station;
    // Each row gets a fresh Station with the same seed, so appVersion only reflects that row's
    // frame.
    station.appVersion = QStringLiteral("AAAAAA");
    const FrameAnalysis record =
            station.analysisFrame(stationFrame(static_cast<unsigned char>(code), data, longFormat, id));
    QCOMPARE(record.detail, detail);
    QCOMPARE(record.summary, summary);
    // The code is expected as two upper-case hex digits, so 0x10 gives 10 and 0xD2 gives D2.
    QCOMPARE(record.code, QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(record.position, -1);
    QCOMPARE(station.appVersion, appVersion);
}

// start is the register address of the page's first byte. A field is printed, on its own line,
// only when all of its bytes lie inside the page.
void TestStationFrames::displayCache_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The first four bytes give firmware version 102521, and bytes 6 and 7 give serial C0DE.
    QTest::newRow("start 0, 8 bytes") << 0 << hex("00 10 25 21 00 00 C0 DE")
                                      << QStringLiteral("\n基站固件版本：102521\n基站序列号：C0DE");

    // This zero page is placed at address 2, so each field is written at its address minus 2. The
    // version, which starts before address 2, is left out.
    QByteArray firmwarePage(200, '\0');
    firmwarePage.replace(6 - 2, 2, hex("C0 DE"));
    firmwarePage.replace(10 - 2, 2, hex("12 34"));
    // Three-byte frequencies: 06 9B 68 = 433000 and 06 89 D4 = 428500.
    firmwarePage.replace(13 - 2, 3, hex("06 9B 68"));
    firmwarePage.replace(25 - 2, 3, hex("06 89 D4"));
    // A 28-byte firmware block is placed at address 112; its fields fill the second half of the
    // expected text.
    firmwarePage.replace(112 - 2, 28, hex("01 00 07 00 85 40 00 10 25 21 90 00 AA BB CC DD"
                                          "80 FF 01 02 03 04 05 0A 0A 0B 0C 0D"));
    QTest::newRow("start 2, 200 bytes")
            << 2 << firmwarePage
            << QStringLiteral("\n基站序列号：C0DE\n基站ID：1234\n无线频率0：433000\n无线频率1：428500"
                              "\n基站启动固件版本号（代码自动检测）：01000700"
                              "\n基站启动固件存在：是\n基站启动固件大小(单位:KB)：64"
                              "\n基站启动固件版本号（前端接收到的标识）：00102521"
                              "\n基站功能固件存在：否\n基站功能固件大小(单位:KB)：0"
                              "\n基站功能固件版本号（前端接收到的标识）：AABBCCDD"
                              "\n节点启动固件存在：是\n节点启动固件大小(单位:KB)：255"
                              "\n节点启动固件版本号（前端接收到的标识）：01020304"
                              "\n节点功能固件存在：否\n节点功能固件大小(单位:KB)：10"
                              "\n节点功能固件版本号（前端接收到的标识）：0A0B0C0D");
    // The state is at 1060 and a six-byte MAC at 1065. State 02 reads as not registered but time
    // set; in the next row, 01 reads as registered but time not set.
    QTest::newRow("start 1060, 10 bytes") << 1060 << hex("02 00 00 00 00 11 22 33 44 55")
                                          << QStringLiteral("\n状态：没有注册，已经校时\n网口MAC地址：00 11 22 33 44 55 ");
    QTest::newRow("state registered") << 1060 << hex("01") << QStringLiteral("\n状态：已经注册，没有校时");
    // Starting at 1061 misses the state byte, and the page ends at 1068, before the MAC's last
    // byte at 1070, so nothing is printed.
    QTest::newRow("MAC cut short") << 1061 << hex("00 00 00 11 22 33 44 55") << QString();
    // Two-byte values sit at 514 and 516 (001E = 30 s, 012C = 300 min), and a frequency at 520.
    QTest::newRow("network timers") << 514 << hex("00 1E 01 2C 00 00 06 9B 68")
                                    << QStringLiteral("\n重发间隔（向服务器发送数据）， 单位：秒：30"
                                                      "\n网口/4G休眠剩余时间 单位:分：300"
                                                      "\n运行基站载波频率（在线升级）：433000");
    // Frequencies sit at 1048 and 1052, and a four-byte value at 1056, where 00 01 51 80 = 86400
    // s.
    QTest::newRow("running frequencies") << 1048 << hex("06 9B 68 00 06 89 D4 00 00 01 51 80")
                                         << QStringLiteral("\n当前运行频点(载波频率 单位：khz)第0路：433000"
                                                           "\n当前运行频点(载波频率 单位：khz)第1路：428500"
                                                           "\n失联时间 单位：秒  跟服务器：86400");
    // Address 14 lies inside the frequency that starts at 13, so that partial field is skipped.
    QTest::newRow("field starts before the page") << 14 << hex("9B 68 00") << QString();
    // An empty page prints nothing, not even a newline.
    QTest::newRow("empty page") << 0 << QByteArray() << QString();
}

void TestStationFrames::displayCache()
{
    QFETCH(int, start);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(Station::displayCache(start, bytes), text);
}

// Runs every code from 0 to 255 with 0 to 260 random data bytes in both formats. analysisFrame
// only has to return. reply must be empty for codes outside the report list; for listed codes it
// must be nine bytes plus at most one echoed byte, with seven more for 0x11.
void TestStationFrames::frameCodeSurvivesAnyFrame()
{
    const QList<int> reports = {0x10, 0x11, 0x12, 0x13, 0x14, 0x60};
    QRandomGenerator random(1060);
    Station station;
    for (int code = 0; code <= 0xFF; ++code) {
        for (int length = 0; length <= 260; ++length) {
            const QByteArray data = randomBytes(random, length);
            for (bool longFormat : {true, false}) {
                const FrameStruct frame = stationFrame(static_cast<unsigned char>(code), data, longFormat);
                station.analysisFrame(frame);
                const QByteArray answer = Station::reply(frame);
                if (!reports.contains(code)) {
                    QVERIFY(answer.isEmpty());
                    continue;
                }
                const int timeBytes = code == 0x11 ? 7 : 0;
                // For example, code 0x11 with 40 bytes gives 9 + 1 + 7 = 17, and any listed code
                // with no data gives 9.
                QCOMPARE(answer.size(), 9 + qMin(length, 1) + timeBytes);
                QCOMPARE(answer.mid(9, qMin(length, 1)), data.left(1));
            }
        }
    }
}

// Random streams of 0 to 300 bytes go through the parser; every frame it finds is analysed and
// answered, and the test only requires that this returns.
void TestStationFrames::replySurvivesAnyStream()
{
    QRandomGenerator random(516);
    ProtocolParser parser(DEVICE_STATION);
    for (int length = 0; length <= 300; ++length) {
        QByteArray stream = randomBytes(random, length);
        if (length > 16) // give the parser a chance to find a frame in the noise
            stream.replace(length / 2, 9, hex("AA AA 00 12 34 12 00 00 34"));
        for (const FrameStruct &frame : parser.Parse(stream)) {
            // A new Station per frame, so no state carries over from one frame to the next.
            Station().analysisFrame(frame);
            Station::reply(frame);
        }
    }
}

// Starts near INT_MIN and INT_MAX, where start plus a page length leaves the int range, are tried
// first. Then every start from -10 to 1100 is tried with short pages, so each field boundary is
// hit partly and wholly.
void TestStationFrames::displayCacheSurvivesAnyPage()
{
    QRandomGenerator random(1064);
    const QByteArray page = randomBytes(random, 1200);
    for (int start : {INT_MIN, INT_MIN + 3, -1, INT_MAX - 100, INT_MAX})
        for (int length : {0, 1, 6, 100, 1200})
            Station::displayCache(start, page.left(length));
    for (int start = -10; start <= 1100; ++start)
        for (int length : {1, 3, 8, 64})
            Station::displayCache(start, page.left(length));
}

QTEST_GUILESS_MAIN(TestStationFrames)
#include "tst_stationframes.moc"
