/*
 * Drives the station tasks through TaskDriver against a Station with id 1234, checking the bytes
 * each task writes, its messages and what it stores. Each test starts a task, compares
 * driver.written with the expected frames and feeds replies with code 0x52 for reads or 0x53 for
 * writes. It then checks that the task has reached STATE_DONE before calling driver.finish() and
 * reading getContent(). Request data begins with a zero byte, a two-byte register address and a
 * two-byte length, and replies echo those five bytes. Misuse cases run in a child process and must
 * stop at a named assertion.
 */
#include <QTest>

#include "core/common/helper.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/station/clearstatetask.h"
#include "core/task/station/getnetsleeptask.h"
#include "core/task/station/getnodeinfotask.h"
#include "core/task/station/readapntask.h"
#include "core/task/station/scanfrequencytask.h"
#include "core/task/station/setnetsleeptask.h"
#include "core/task/station/writeapntask.h"
#include "deathtest.h"
#include "taskdriver.h"

namespace {

const QString STATION_ID = QStringLiteral("1234");
const QString NODE_ID = QStringLiteral("0A1B2C");
// With its leading zero byte this is address 0x0300 and length 0x14 = 20, the size of one node
// record.
const QByteArray NODE_LIST_RANGE = QByteArray::fromHex("03000014");
// Every node table begins with this header, followed by one line per record in position order.
const QString TABLE_HEADER = QStringLiteral(
    "\n   节点ID 位置 登陆 活跃 设置 升级 车位 频率  固件版本 失联分钟 心跳(秒) 工作类型  ");

QByteArray bigEndian(unsigned int value, int size)
{
    return Helper::uint2ByteArray(value, size);
}

// One 20-byte record of a station's node list.
QByteArray nodeRecord(const char *idHex, int state, int lostMinutes, int mode, int frequency,
                      int position, const char *versionHex, int heartbeat)
{
    // Field widths 3+1+2+1+3+2+1+1+3+1+2 add up to the 20 bytes read per record.
    return QByteArray::fromHex(idHex) + bigEndian(state, 1) + bigEndian(lostMinutes, 2)
        + bigEndian(mode, 1) + bigEndian(frequency, 3) + QByteArray(2, '\0')
        + bigEndian(position, 1) + QByteArray(1, '\0') + QByteArray::fromHex(versionHex)
        + QByteArray(1, '\0') + bigEndian(heartbeat, 2);
}

// A record of twenty zero bytes ends the list and lets the task finish.
const QByteArray END_RECORD(20, '\0');
// Position 3, logged in, alive, occupied.
const QByteArray RECORD_AT_3 = nodeRecord("000003", 0x83, 5, 1, 416364, 2, "010203", 300);
// Position byte 2 is shown as 3. State 0x83 shows login, alive and occupied marks, while 0x01 in
// RECORD_AT_1 shows only login.
const QString LINE_AT_3 = QStringLiteral(
    "\n3  000003   3   √  √  ×   ×   √ 416364 010203        5    300 静态停车");
// No position (no frequency, position byte 0), not alive, lost for a day.
const QByteArray RECORD_NOWHERE = nodeRecord("000009", 0x00, 1441, 0, 0, 0, "000000", 0);
// 1441 lost minutes is more than 1440, so it prints as over one day. The zero frequency and
// version print as dashes.
const QString LINE_NOWHERE = QStringLiteral(
    "\n1  000009   -   ×  ×  ×   ×   × ------ ------   >  1天      0 等待识别<blue>");
// Position 1, logged in but not alive.
const QByteArray RECORD_AT_1 = nodeRecord("000002", 0x01, 0, 8, 420300, 0, "0A0B0C", 60);
// Position byte 0 with a frequency set shows as position 1, unlike RECORD_NOWHERE.
const QString LINE_AT_1 = QStringLiteral(
    "\n2  000002   1   √  ×  ×   ×   × 420300 0A0B0C        0     60 云锁Ⅰ型<red>");

struct StationFixture {
    // Sets the station id to STATION_ID, the id that every reply and expected frame in this file
    // uses.
    StationFixture() { station.id = STATION_ID; }
    Station station;
    TaskDriver driver;

    void reply(unsigned char code, const QByteArray &data)
    {
        driver.reply(DEVICE_STATION, STATION_ID, code, data);
    }
};

// Maps a row's kind to a new task on the device; any unmatched kind, such as scan, gives a
// frequency scan.
BaseTask *makeWriteTask(const QString &kind, Device *device)
{
    if (kind == QLatin1String("delete"))
        return new AddOrDeleteNodeTask(device, NODE_ID, AddOrDeleteNodeTask::DELETE_NODE);
    if (kind == QLatin1String("add"))
        return new AddOrDeleteNodeTask(device, NODE_ID, AddOrDeleteNodeTask::ADD_NODE);
    // The flag triple sets the last frame byte: {true, false, true} gives 09 and {true, true,
    // true} gives 0D, so the middle flag adds 04.
    if (kind == QLatin1String("clear login and upgrade"))
        return new ClearStateTask(device, NODE_ID, {true, false, true});
    if (kind == QLatin1String("clear all"))
        return new ClearStateTask(device, NODE_ID, {true, true, true});
    if (kind == QLatin1String("net sleep"))
        return new SetNetSleepTask(device, 300);
    return new ScanFrequencyTask(device);
}

} // namespace

class StationTasksTest : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void nodeListCommand();
    void nodeList_data();
    void nodeList();
    void nodeListEndsAfterSilence();
    void readApn();
    void writeApn();
    void netSleepLeft();
    void programmingErrors_data();
    void programmingErrors();
};

// Node writes put four bytes at address 0x0300: the node id and a command byte, 10 to delete and
// 20 to add.
void StationTasksTest::writes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("initMsg");
    QTest::addColumn<QString>("content");
    const char *windowHeader = "ABAB00123453000900";
    QTest::newRow("delete node 0A1B2C")
        << "delete" << TaskDriver::framed(windowHeader, QByteArray::fromHex("00030000040A1B2C10"))
        << QStringLiteral("正在向基站 1234  删除节点 0A1B2C") << QStringLiteral("向基站 1234  删除节点 0A1B2C 完成");
    QTest::newRow("add node 0A1B2C")
        << "add" << TaskDriver::framed(windowHeader, QByteArray::fromHex("00030000040A1B2C20"))
        << QStringLiteral("正在向基站 1234  添加节点 0A1B2C") << QStringLiteral("向基站 1234  添加节点 0A1B2C 完成");
    QTest::newRow("clear login and upgrade states")
        << "clear login and upgrade" << TaskDriver::framed(windowHeader, QByteArray::fromHex("00030000040A1B2C09"))
        << QStringLiteral("正在清除基站 1234 中的节点状态") << QStringLiteral("清除基站 1234 中的节点状态完成");
    QTest::newRow("clear every state")
        << "clear all" << TaskDriver::framed(windowHeader, QByteArray::fromHex("00030000040A1B2C0D"))
        << QStringLiteral("正在清除基站 1234 中的节点状态") << QStringLiteral("清除基站 1234 中的节点状态完成");
    // Writes two bytes at 0x0204: 012C = 300 minutes, the same value displayCache prints from
    // address 516.
    QTest::newRow("network sleep 300 minutes")
        << "net sleep" << QByteArray::fromHex("ABAB00123453 0007 5B 00 0204 0002 012C")
        << QStringLiteral("正在设置基站 1234 进行休眠") << QStringLiteral("设置基站 1234 进行休眠完成");
    QTest::newRow("frequency scan")
        << "scan" << QByteArray::fromHex("ABAB00123453000670000201000101")
        << QStringLiteral("正在命令基站 1234 扫频")
        << QStringLiteral("基站 1234 收到扫频命令，请在2分钟后读取运行状态");
}

// A write finishes on a 0x53 reply that echoes the first five data bytes of the frame it sent. The
// state must already be DONE before finish() is called and the content is read.
void StationTasksTest::writes()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, frame);
    QFETCH(QString, initMsg);
    QFETCH(QString, content);
    StationFixture fixture;
    BaseTask *task = makeWriteTask(kind, &fixture.station);
    fixture.driver.start(task);
    QCOMPARE(fixture.driver.written, QList<QByteArray>{frame});
    QCOMPARE(task->getInitMsg(), initMsg);

    fixture.reply(0x53, TaskDriver::frameData(frame).left(5));

    QCOMPARE(task->getState(), int(STATE_DONE));
    fixture.driver.finish();
    QCOMPARE(task->getContent(), content);
}

// Starting the list task writes one buffer holding two frames: a 0x53 write of three zero bytes at
// 0x0300, then a 0x52 read of 20 bytes from there.
void StationTasksTest::nodeListCommand()
{
    StationFixture fixture;
    auto *task = new GetNodeInfoTask(&fixture.station);
    fixture.driver.start(task);

    QCOMPARE(fixture.driver.written,
             QList<QByteArray>{QByteArray::fromHex("ABAB001234530008 7D 0003000003000000"
                                                   "ABAB001234520005 66 0003000014")});
    QCOMPARE(task->getInitMsg(), QStringLiteral("正在读取基站 1234 的节点信息列表"));
}

void StationTasksTest::nodeList_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("table");
    QTest::newRow("records by position: none, 1, 3; then the end record")
        << QList<QByteArray>{RECORD_AT_3, RECORD_NOWHERE, RECORD_AT_1, END_RECORD}
        << TABLE_HEADER + LINE_NOWHERE + LINE_AT_1 + LINE_AT_3;
    QTest::newRow("a station without nodes") << QList<QByteArray>{END_RECORD} << TABLE_HEADER;
    QTest::newRow("a record of the wrong length is ignored")
        << QList<QByteArray>{RECORD_AT_3.left(19), END_RECORD} << TABLE_HEADER;
}

// Replies are fed one record at a time. The task must stay running until the end record arrives,
// and a record of the wrong size adds no line.
void StationTasksTest::nodeList()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, table);
    StationFixture fixture;
    auto *task = new GetNodeInfoTask(&fixture.station);
    fixture.driver.start(task);

    for (const QByteArray &record : records) {
        QCOMPARE(task->getState(), int(STATE_RUNNING));
        fixture.reply(0x52, QByteArray(1, '\0') + NODE_LIST_RANGE + record);
    }

    QCOMPARE(task->getState(), int(STATE_DONE));
    fixture.driver.finish();
    QCOMPARE(task->getContent(), QStringLiteral("读取基站 1234 的节点信息列表成功") + table);
}

// With no end record, the task must still reach DONE once replies stop, within ten seconds. No
// further frame is sent, since written still holds only the start buffer.
void StationTasksTest::nodeListEndsAfterSilence()
{
    const TimingsScope quick;
    StationFixture fixture;
    auto *task = new GetNodeInfoTask(&fixture.station);
    fixture.driver.start(task);

    for (const QByteArray &record : {RECORD_AT_3, RECORD_NOWHERE, RECORD_AT_1})
        fixture.reply(0x52, QByteArray(1, '\0') + NODE_LIST_RANGE + record);
    QCOMPARE(task->getState(), int(STATE_RUNNING));

    QTRY_COMPARE_WITH_TIMEOUT(task->getState(), int(STATE_DONE), 10000);
    QCOMPARE(fixture.driver.written.size(), 1);
    fixture.driver.finish();
    QCOMPARE(task->getContent(), QStringLiteral("读取基站 1234 的节点信息列表成功") + TABLE_HEADER
                                     + LINE_NOWHERE + LINE_AT_1 + LINE_AT_3);
}

// Reads 0x4C = 76 bytes from 0x00B4. The block holds six two-byte sub-station ids, an enable byte,
// and the lengths of name, user and password (05 04 04). Then come the three strings, split by
// zero bytes and padded to 76.
void StationTasksTest::readApn()
{
    StationFixture fixture;
    fixture.station.subStationIdList = QStringList{QStringLiteral("AAAA")};
    fixture.station.apnName = QStringLiteral("old");
    auto *task = new ReadApnTask(&fixture.station);
    fixture.driver.start(task);
    QCOMPARE(fixture.driver.written,
             QList<QByteArray>{TaskDriver::framed("ABAB00123452000500", QByteArray::fromHex("0000B4004C"))});
    QByteArray block = QByteArray::fromHex("000100020003000400050006" "01050404") + "cmnet" + '\0'
        + "user" + '\0' + "pass";
    block.append(76 - block.size(), '\0');

    fixture.reply(0x52, QByteArray::fromHex("0000B4004C") + block);

    QCOMPARE(task->getState(), int(STATE_DONE));
    fixture.driver.finish();
    // The password is stored in full but masked in the content.
    QCOMPARE(task->getContent(), QStringLiteral("读取基站 1234 的APN成功\nApn使能：是\n    APN名称：cmnet"
                                                "\n    用户名：user\n    密码：******"));
    const Station &station = fixture.station;
    QCOMPARE(station.subStationIdList, QStringLiteral("0001 0002 0003 0004 0005 0006").split(QLatin1Char(' ')));
    QVERIFY(station.apnEnable);
    QCOMPARE(station.apnName, QStringLiteral("cmnet"));
    QCOMPARE(station.apnUser, QStringLiteral("user"));
    QCOMPARE(station.apnPassword, QStringLiteral("pass"));
}

// Writes the same 76-byte layout; the frame length 0x51 = 81 is the five address bytes plus the
// block. A false apnEnable is written as FF, and the empty user as length 00 followed by its zero
// byte.
void StationTasksTest::writeApn()
{
    StationFixture fixture;
    fixture.station.subStationIdList = QStringLiteral("0001 0002 0003 0004 0005 00AB").split(QLatin1Char(' '));
    fixture.station.apnEnable = false;
    fixture.station.apnName = QStringLiteral("cmiot");
    fixture.station.apnPassword = QStringLiteral("secret");
    auto *task = new WriteApnTask(&fixture.station);
    fixture.driver.start(task);
    QByteArray block = QByteArray::fromHex("0001000200030004000500AB" "FF050006") + "cmiot" + '\0' + '\0'
        + "secret";
    block.append(76 - block.size(), '\0');

    QCOMPARE(fixture.driver.written,
             QList<QByteArray>{TaskDriver::framed("ABAB00123453005100", QByteArray::fromHex("0000B4004C") + block)});
    QCOMPARE(task->getInitMsg(), QStringLiteral("正在写入基站 1234 APN"));
    fixture.reply(0x53, QByteArray::fromHex("0000B4004C"));
    fixture.driver.finish();
    QCOMPARE(task->getContent(), QStringLiteral("写入基站 1234 APN完成"));
}

// Reads two bytes at 0x0204; the reply 005A gives 90 remaining minutes.
void StationTasksTest::netSleepLeft()
{
    StationFixture fixture;
    auto *task = new GetNetSleepTask(&fixture.station);
    fixture.driver.start(task);
    QCOMPARE(fixture.driver.written,
             QList<QByteArray>{TaskDriver::framed("ABAB00123452000500", QByteArray::fromHex("0002040002"))});
    QCOMPARE(task->getInitMsg(), QStringLiteral("正在读取基站 1234 的剩余网络休眠时间"));

    fixture.reply(0x52, QByteArray::fromHex("0002040002005A"));

    QCOMPARE(task->getState(), int(STATE_DONE));
    fixture.driver.finish();
    QCOMPARE(task->getContent(), QStringLiteral("读取基站 1234 的剩余网络休眠时间成功\n\t剩余分钟: 90"));
}

// Each row names the misuse, the assertion text expected and the source file whose assertion must
// fire.
void StationTasksTest::programmingErrors_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("file");
    QTest::newRow("node ID of 5 characters")
        << "short-id" << "nodeId.length() == 6" << "core/task/station/clearstatetask.cpp";
    QTest::newRow("node list of a node") << "list-node" << "false" << "core/task/basetask.cpp";
    QTest::newRow("network sleep of a node") << "sleep-node" << "false" << "core/task/basetask.cpp";
    QTest::newRow("APN written before it was read")
        << "apn-unread" << "subStationIdList.length() >= 6" << "core/device/station.cpp";
}

// Each misuse runs inside runInChild, so the assertion ends a child process and not the test run.
// The misuses are a five-character node id, list and sleep tasks on a Node, and an APN write
// before the sub-station list holds six ids.
void StationTasksTest::programmingErrors()
{
    QFETCH(QString, what);
    QFETCH(QString, expression);
    QFETCH(QString, file);
    const DeathResult result = runInChild([what] {
        StationFixture fixture;
        Node node;
        node.id = NODE_ID;
        if (what == QLatin1String("short-id"))
            fixture.driver.start(new AddOrDeleteNodeTask(&fixture.station, QStringLiteral("0A1B2"), AddOrDeleteNodeTask::ADD_NODE));
        else if (what == QLatin1String("list-node"))
            fixture.driver.start(new GetNodeInfoTask(&node));
        else if (what == QLatin1String("sleep-node"))
            fixture.driver.start(new GetNetSleepTask(&node));
        else
            fixture.driver.start(new WriteApnTask(&fixture.station));
    });
    QVERIFY_DIED_AT(result, expression, file);
}

QTEST_GUILESS_MAIN(StationTasksTest)
#include "tst_stationtasks.moc"
