/*
 * Drives the library's real tasks through its task service against an in-process simulator of
 * stations, nodes and DTUs, over TCP client, TCP server, UDP, serial and application-server
 * transports. Each test connects one transport through the shared connection manager, submits
 * tasks with run(), and checks the task's final state, its content and messages, and the bytes the
 * simulator then holds in its registers or firmware. init() installs shortened timings and a fresh
 * simulator before every test, and cleanup() tears them down in reverse, so tests share no device
 * state.
 */
#include <QtTest>

#include <QTcpServer>
#include <QTemporaryFile>

#include <functional>

#include "connection/ktconnectionmanager.h"
#include "connection/ktserialport.h"
#include "connection/kttcpclient.h"
#include "connection/kttcpserver.h"
#include "connection/ktudpclient.h"
#include "core/device/devicemanager.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/changeidtask.h"
#include "core/task/node/correctparkstatetask.h"
#include "core/task/node/sleep433task.h"
#include "core/task/node/wakeup433task.h"
#include "core/task/readcachetask.h"
#include "core/task/readstatetask.h"
#include "core/task/readtask.h"
#include "core/task/restarttask.h"
#include "core/task/scanidtask.h"
#include "core/task/station/clearstatetask.h"
#include "core/task/station/getnetsleeptask.h"
#include "core/task/station/getnodeinfotask.h"
#include "core/task/station/readapntask.h"
#include "core/task/station/scanfrequencytask.h"
#include "core/task/station/setnetsleeptask.h"
#include "core/task/station/writeapntask.h"
#include "core/task/upgrade2task.h"
#include "core/task/upgradenotifytask.h"
#include "core/task/upgradetask.h"
#include "core/task/writecachetask.h"
#include "core/task/writetask.h"
#include "core/task/zivavovada.h"
#include "simfixture.h"
#include "simulator.h"
#include "taskdriver.h"

namespace {

// Long enough for a 64 KiB transfer under the sanitizers.
const int TASK_LIMIT_MS = 60000;
// Upper bound for QTRY_* polls on simulator state that settles after a task has already reported
// its end.
const int WAIT_MS = 5000;
// The simulator answers at once, so the silence that ends a transfer, a
// node list or answer mode can be short; the resends keep their pace.
const int SILENCE_MS = 300;
// Resends soon enough to make up quickly for a dropped answer, yet far
// enough apart for a busy machine to answer before the sends run out.
const int LOSSY_RESEND_MS = 400;

// Only the three silences are shortened; the resend interval keeps its default here and is
// narrowed only by the lossy test.
TaskTimings shortSilences()
{
    TaskTimings timings;
    timings.finalWait = SILENCE_MS;
    timings.nodeListSilence = SILENCE_MS;
    timings.answerModeEnd = SILENCE_MS;
    return timings;
}

// A state of -1 means the task never reported finishing within the limit; content and messages are
// whatever was collected up to then.
struct Outcome {
    int state = -1;
    QString content;
    QStringList messages;
};

ZIVAvovada *service()
{
    return ZIVAvovada::getInstance();
}

DeviceManager *devices()
{
    return service()->getDeviceManager();
}

Device *station(const char *id)
{
    return devices()->getStation(QLatin1String(id));
}

Device *node(const char *id)
{
    return devices()->getNode(QLatin1String(id));
}

Device *dtu(const char *id)
{
    return devices()->getDtu(QLatin1String(id));
}

// Setting the deploy ID to a station's ID makes the node task travel through that station; the
// fixture's station 1234 is the default relay.
template<typename T>
T *relayed(T *task, const char *stationId = "1234")
{
    task->setDeployId(QLatin1String(stationId));
    return task;
}

// Runs a task through the task service and reports how it ended.
Outcome run(BaseTask *task, int limitMs = TASK_LIMIT_MS)
{
    // The lambdas below capture these locals by reference, so both connections must be broken
    // before returning, or a late signal would write into a dead stack frame.
    Outcome outcome;
    bool finished = false;
    const QMetaObject::Connection ended = QObject::connect(
        service(), &ZIVAvovada::taskFinished, [&](BaseTask *t) {
            // taskFinished is emitted for every task the service runs, so only the one submitted
            // here is recorded.
            if (t != task)
                return;
            outcome.state = t->getState();
            outcome.content = t->getContent();
            finished = true;
        });
    const QMetaObject::Connection told = QObject::connect(
        service(), &ZIVAvovada::sendMessage, [&](BaseTask *t, const QString &message) {
            if (t == task)
                outcome.messages.append(message);
        });
    service()->addTask(task);
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop turning, which is what lets the transports and the simulator
    // exchange frames while this loop waits.
    while (!finished && clock.elapsed() < limitMs)
        QTest::qWait(5);
    // A task still running at the limit is cancelled so the next run() starts on an idle service;
    // its outcome keeps state -1.
    if (!finished)
        service()->cancelTask();
    QObject::disconnect(ended);
    QObject::disconnect(told);
    return outcome;
}

// The fixture's devices; the direct node transmits often enough for
// answer mode to start quickly.
SimConfig simConfig()
{
    // Shorter heartbeat and upgrade retry periods let answer mode and upgrade retries come around
    // within the silences set above.
    SimConfig config = simFixtureConfig();
    config.nodeHeartbeatMs = 300;
    config.upgradeRetryMs = 300;
    return config;
}

QByteArray firmwareImage(int size)
{
    // A fixed seed gives the same image on every run, so a failure can be reproduced byte for
    // byte.
    QRandomGenerator random(7);
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(random.bounded(256));
    // Requires size of at least one; an empty image would index out of range here.
    image[size - 1] = 0x42; // not the padding byte
    return image;
}

QList<QByteArray> packets(const QByteArray &image)
{
    QTemporaryFile file;
    // An unopenable temporary file yields no packets, which the callers then catch as a wrong
    // frame count or a failed upgrade.
    if (!file.open())
        return {};
    file.write(image);
    // parseFirmware reads from the current position, so the write position is rewound to the start
    // first.
    file.seek(0);
    return UpgradeTask::parseFirmware(&file);
}

using TaskFactory = std::function<BaseTask *()>;

// An empty bytes field means the row checks no registers; otherwise bytes.size() bytes starting at
// address are compared in the named device.
struct RegisterCheck {
    DeviceType type = DEVICE_STATION;
    QString id;
    int address = 0;
    QByteArray bytes;
};

} // namespace

// Registers both types with the meta-type system so that addColumn and QFETCH can carry them
// through the data tables.
Q_DECLARE_METATYPE(TaskFactory)
Q_DECLARE_METATYPE(RegisterCheck)

// The library's own tasks against the simulator, over real transports.
class TestSimTasks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tasksOverTcp_data();
    void tasksOverTcp();
    void readModifyWriteOverTcp();
    void changeIds();
    void firmwareToStationAndNode();
    void serialLine();
    void tcpServerWithStationsDiallingIn();
    void udpAnswerMode();
    void applicationServer();
    void dropsAndCorruption_data();
    void dropsAndCorruption();

private:
    bool attach(KTAbstractConnection *connection);
    bool attachTcp(quint16 port, ClientMode mode);

    QScopedPointer<Simulator> sim;
    QScopedPointer<TimingsScope> timings;
};

// Runs once before all tests.
void TestSimTasks::initTestCase()
{
    // The task service reports every task at info level; the verdicts here
    // are the tasks' own states.
    QLoggingCategory::setFilterRules(QStringLiteral("parklink.*.info=false"));
}

void TestSimTasks::init()
{
    // Timings go in before the simulator, and cleanup() releases them after it, so every test runs
    // with the short silences.
    timings.reset(new TimingsScope(shortSilences()));
    sim.reset(new Simulator(simConfig()));
}

void TestSimTasks::cleanup()
{
    // The transport is closed before the simulator is destroyed, so the connection does not
    // outlive the endpoint it talks to.
    service()->getConnectionManager()->close();
    sim.reset();
    timings.reset();
}

bool TestSimTasks::attach(KTAbstractConnection *connection)
{
    // Any earlier transport is closed before the new one replaces it; the result is whether the
    // new one opened.
    KTConnectionManager *manager = service()->getConnectionManager();
    manager->close();
    manager->setConn(connection);
    return manager->open();
}

bool TestSimTasks::attachTcp(quint16 port, ClientMode mode)
{
    // The simulator listens only on the loopback interface in these tests, so the target is always
    // 127.0.0.1.
    auto *client = new KTTcpClient;
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(port);
    client->setMode(mode);
    return attach(client);
}

// Every kind of station task and of node task relayed through a station,
// over the TCP client in direct mode.
void TestSimTasks::tasksOverTcp_data()
{
    // Each row builds its task lazily, since the devices it refers to are looked up from the
    // device manager only when the test body runs.
    QTest::addColumn<TaskFactory>("task");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<RegisterCheck>("check");

    const RegisterCheck none;
    // Builds a register check from hex text, e.g. "005A" becomes the two bytes 0x00 0x5A.
    auto at = [](DeviceType type, const char *id, int address, const char *bytes) {
        return RegisterCheck{type, QLatin1String(id), address, QByteArray::fromHex(bytes)};
    };

    QTest::newRow("station parameters") << TaskFactory([] { return new ReadTask(station("1234")); })
                                        << "基站ID：0x1234" << none;
    QTest::newRow("station state") << TaskFactory([] { return new ReadStateTask(station("1234")); })
                                   << "服务器在线" << none;
    // The expected text is split at spaces and every part must be found, so this row needs both
    // station IDs to appear.
    QTest::newRow("station ID scan") << TaskFactory([] { return new ScanIdTask(station("0000")); })
                                     << "1234 4321" << none;
    QTest::newRow("station restart") << TaskFactory([] { return new RestartTask(station("1234")); })
                                     << "重启完成" << at(DEVICE_STATION, "1234", 512, "00");
    QTest::newRow("station register read") << TaskFactory([] { return new ReadCacheTask(station("1234"), 1060, 10); })
                                           << "已经注册" << none;
    QTest::newRow("station register write")
        << TaskFactory([] { return new WriteCacheTask(station("1234"), 514, 2, QByteArray::fromHex("001E")); })
        << "写入" << at(DEVICE_STATION, "1234", 514, "001E");
    QTest::newRow("network sleep read") << TaskFactory([] { return new GetNetSleepTask(station("1234")); })
                                        << "剩余分钟: 0" << none;
    // 90 minutes written as a big-endian word: 90 = 0x005A at register 516.
    QTest::newRow("network sleep write") << TaskFactory([] { return new SetNetSleepTask(station("1234"), 90); })
                                         << "休眠完成" << at(DEVICE_STATION, "1234", 516, "005A");
    QTest::newRow("frequency scan") << TaskFactory([] { return new ScanFrequencyTask(station("1234")); })
                                    << "扫频" << at(DEVICE_STATION, "1234", 513, "01");
    QTest::newRow("APN read") << TaskFactory([] { return new ReadApnTask(station("1234")); })
                              << "Apn使能：否" << none;
    QTest::newRow("node list") << TaskFactory([] { return new GetNodeInfoTask(station("1234")); })
                               << "0A1B2C" << none;
    QTest::newRow("node list add")
        << TaskFactory([] { return new AddOrDeleteNodeTask(station("1234"), QStringLiteral("0D0E0F"), AddOrDeleteNodeTask::ADD_NODE); })
        << "添加节点" << at(DEVICE_STATION, "1234", 768, "0D0E0F20");
    QTest::newRow("node state clear")
        << TaskFactory([] { return new ClearStateTask(station("1234"), QStringLiteral("0A1B2C"), {true, false, true}); })
        << "清除" << at(DEVICE_STATION, "1234", 768, "0A1B2C09");
    // 420300 = 0x0669CC and 64 = 0x40 show up in the expected bytes at register 519.
    QTest::newRow("station upgrade notice")
        << TaskFactory([] { return new UpgradeNotifyTask(station("1234"), true, 420300, 64); })
        << "通知升级" << at(DEVICE_STATION, "1234", 519, "080669CC40");

    QTest::newRow("relayed node parameters") << TaskFactory([] { return relayed(new ReadTask(node("0A1B2C"))); })
                                             << "节点ID：0x0A1B2C" << none;
    QTest::newRow("relayed node state") << TaskFactory([] { return relayed(new ReadStateTask(node("0A1B2C"))); })
                                        << "节点电压: 3.6 V" << none;
    QTest::newRow("relayed node ID scan") << TaskFactory([] { return relayed(new ScanIdTask(node("0A1B2C"))); })
                                          << "0A1B2C" << none;
    QTest::newRow("relayed node restart") << TaskFactory([] { return relayed(new RestartTask(node("0A1B2C"))); })
                                          << "重启完成" << none;
    QTest::newRow("relayed park correction")
        << TaskFactory([] { return relayed(new CorrectParkStateTask(node("0A1B2C"))); })
        << "纠正无车" << at(DEVICE_NODE, "0A1B2C", 0x201, "02");
    // 600 = 0x0258, stored big-endian at node register 0x204.
    QTest::newRow("relayed radio sleep") << TaskFactory([] { return relayed(new Sleep433Task(node("0A1B2C"), 600)); })
                                         << "休眠成功" << at(DEVICE_NODE, "0A1B2C", 0x204, "0258");
    // 70000 does not fit in 16 bits; only its low word, 70000 − 65536 = 4464 = 0x1170, is expected
    // at register 0x202.
    QTest::newRow("relayed radio wake") << TaskFactory([] { return relayed(new Wakeup433Task(node("0A1B2C"), 70000)); })
                                        << "唤醒成功" << at(DEVICE_NODE, "0A1B2C", 0x202, "1170");
    QTest::newRow("relayed node register read")
        << TaskFactory([] { return relayed(new ReadCacheTask(node("0A1B2C"), 0x75, 1)); })
        << "节点启动固件大小(单位:KB)：8" << none;
    QTest::newRow("relayed node register write")
        << TaskFactory([] { return relayed(new WriteCacheTask(node("0A1B2C"), 0x20C, 3, QByteArray::fromHex("06A7A8"))); })
        << "写入" << at(DEVICE_NODE, "0A1B2C", 0x20C, "06A7A8");
    QTest::newRow("relayed node upgrade notice")
        << TaskFactory([] { return relayed(new UpgradeNotifyTask(node("0A1B2C"), false, 420300, 8)); })
        << "通知升级" << at(DEVICE_NODE, "0A1B2C", 0x207, "010669CC08");
}

void TestSimTasks::tasksOverTcp()
{
    QFETCH(TaskFactory, task);
    QFETCH(QString, expected);
    QFETCH(RegisterCheck, check);

    // Port 0 lets the simulator take any free port, read back through tcpPort().
    QVERIFY(sim->listenTcp(0));
    QVERIFY(attachTcp(sim->tcpPort(), CLIENT_MODE_DIRECT));
    const Outcome outcome = run(task());
    QCOMPARE(outcome.state, int(STATE_DONE));
    // Content and messages are searched as one string, so an expected part may come from either.
    const QString seen = outcome.content + outcome.messages.join(QLatin1Char(' '));
    for (const QString &part : expected.split(QLatin1Char(' ')))
        QVERIFY2(seen.contains(part), qPrintable(seen));
    // The slice is taken at check.address with the length of the expected bytes, and compared as
    // hex so a mismatch prints readably.
    if (!check.bytes.isEmpty())
        QCOMPARE(sim->registers(check.type, check.id).mid(check.address, check.bytes.size()).toHex(),
                 check.bytes.toHex());
}

// The host reads, edits the members and writes back: what arrives in the
// device is the edit and nothing else.
void TestSimTasks::readModifyWriteOverTcp()
{
    QVERIFY(sim->listenTcp(0));
    QVERIFY(attachTcp(sim->tcpPort(), CLIENT_MODE_DIRECT));
    // Snapshot before any task, so the later comparison shows exactly which bytes the write
    // changed.
    const QByteArray before = sim->registers(DEVICE_STATION, QStringLiteral("1234"));

    auto *base = static_cast<Station *>(station("1234"));
    // The read fills the Station members that the write then sends back unchanged, apart from the
    // port edited below.
    QCOMPARE(run(new ReadTask(base)).state, int(STATE_DONE));
    base->serverPort = 18001;
    QCOMPARE(run(new WriteTask(base)).state, int(STATE_DONE));
    // Bytes 12 to 83 of the register space are compared; the expected copy differs from the
    // snapshot only where the edit lands.
    QByteArray expected = before.mid(12, 72);
    // The port is big-endian at bytes 50 and 51; index 50 − 12 + 1 = 39 of the slice is byte 51,
    // the low byte. Only that byte is replaced, so the high byte 0x46 must already be in the
    // snapshot.
    expected[50 - 12 + 1] = char(0x51); // 18001 = 0x4651
    QCOMPARE(sim->registers(DEVICE_STATION, QStringLiteral("1234")).mid(12, 72).toHex(), expected.toHex());

    QCOMPARE(run(new ReadApnTask(base)).state, int(STATE_DONE));
    base->apnEnable = true;
    base->apnName = QStringLiteral("CMNET");
    QCOMPARE(run(new WriteApnTask(base)).state, int(STATE_DONE));
    // Reading the APN back after writing it checks what the device stored, not what the host
    // holds.
    QCOMPARE(run(new ReadApnTask(base)).content.contains(QStringLiteral("APN名称：CMNET")), true);

    auto *relayedNode = static_cast<Node *>(node("0A1B2C"));
    QCOMPARE(run(relayed(new ReadTask(relayedNode))).state, int(STATE_DONE));
    relayedNode->heartbeat = 600;
    relayedNode->writeMode = 0;
    QCOMPARE(run(relayed(new WriteTask(relayedNode))).state, int(STATE_DONE));
    // 600 = 0x0258 is expected at node bytes 28 and 29.
    QCOMPARE(sim->registers(DEVICE_NODE, QStringLiteral("0A1B2C")).mid(28, 2).toHex(), QByteArray("0258"));
}

// The answer to a change of ID comes from the new ID.
void TestSimTasks::changeIds()
{
    QVERIFY(sim->listenTcp(0));
    QVERIFY(attachTcp(sim->tcpPort(), CLIENT_MODE_DIRECT));
    // Success is judged by the simulator now holding registers under the new ID.
    QCOMPARE(run(new ChangeIDTask(station("4321"), QStringLiteral("8765"))).state, int(STATE_DONE));
    QVERIFY(!sim->registers(DEVICE_STATION, QStringLiteral("8765")).isEmpty());
    QCOMPARE(run(relayed(new ChangeIDTask(node("0A1B2C"), QStringLiteral("0A1B2D")))).state, int(STATE_DONE));
    QVERIFY(!sim->registers(DEVICE_NODE, QStringLiteral("0A1B2D")).isEmpty());
}

// A 64 KiB image to a station directly and to a node through it; what the
// devices put together is the file.
void TestSimTasks::firmwareToStationAndNode()
{
    QVERIFY(sim->listenTcp(0));
    QVERIFY(attachTcp(sim->tcpPort(), CLIENT_MODE_DIRECT));
    // Random content rules out a transfer that passes by matching filler or repeated bytes.
    const QByteArray image = firmwareImage(64 * 1024);
    const QList<QByteArray> frames = packets(image);
    // The packet count for a 64 KiB image is pinned at 513.
    QCOMPARE(frames.size(), 513);

    // The notice goes out before the transfer, for the station here and for the node below.
    QCOMPARE(run(new UpgradeNotifyTask(station("1234"), false, 420300, 64)).state, int(STATE_DONE));
    const Outcome toStation = run(new Upgrade2Task(station("1234"), frames, false, QStringLiteral("020304")));
    QCOMPARE(toStation.state, int(STATE_DONE));
    QTRY_VERIFY_WITH_TIMEOUT(sim->firmware(DEVICE_STATION, QStringLiteral("1234")) == image, WAIT_MS);
    // The last three bytes of this register slice are the version string passed to Upgrade2Task,
    // 020304 here and 020305 for the node.
    QCOMPARE(sim->registers(DEVICE_STATION, QStringLiteral("1234")).mid(122, 6).toHex(), QByteArray("804000020304"));

    QCOMPARE(run(relayed(new UpgradeNotifyTask(node("0A1B2C"), false, 420300, 64))).state, int(STATE_DONE));
    const Outcome toNode = run(relayed(new Upgrade2Task(node("0A1B2C"), frames, false, QStringLiteral("020305"))));
    QCOMPARE(toNode.state, int(STATE_DONE));
    QTRY_VERIFY_WITH_TIMEOUT(sim->firmware(DEVICE_NODE, QStringLiteral("0A1B2C")) == image, WAIT_MS);
    QCOMPARE(sim->registers(DEVICE_NODE, QStringLiteral("0A1B2C")).mid(0x7A, 6).toHex(), QByteArray("804000020305"));
}

// A wired serial line: DTU tasks (only the serial transport reads DTU
// frames), a station, a direct node in answer mode, and the station's
// reports answered by the transport itself.
void TestSimTasks::serialLine()
{
    // Replaces the simulator made by init() with a wired one whose periodic reports come every 400
    // ms, so several arrive and get answered during the test.
    SimConfig config = simConfig();
    config.wired = true;
    config.reportPeriodMs = 400;
    sim.reset(new Simulator(config));
    QVERIFY(sim->openPty());
    auto *port = new KTSerialPort;
    port->setPortName(sim->ptyPath());
    port->setIsWired(true);
    QVERIFY(attach(port));

    QCOMPARE(run(new ReadTask(dtu("112233"))).content.contains(QStringLiteral("透传模块ID：0x112233")), true);
    QCOMPARE(run(new WriteTask(dtu("112233"))).state, int(STATE_DONE));
    // The twenty register bytes from offset 12 hold what WriteTask sent from the DTU's members as
    // the read before left them.
    QCOMPARE(sim->registers(DEVICE_DTU, QStringLiteral("112233")).mid(12, 20).toHex(),
             QByteArray("0000000000ff00ff808080ff00000000ffffffff"));
    QCOMPARE(run(new ReadStateTask(dtu("112233"))).content.contains(QStringLiteral("硬件存在")), true);
    QCOMPARE(run(new RestartTask(dtu("112233"))).state, int(STATE_DONE));
    QVERIFY(run(new ScanIdTask(dtu("000000"))).messages.contains(QStringLiteral("112233")));
    const QByteArray image = firmwareImage(4000);
    QCOMPARE(run(new UpgradeTask(dtu("112233"), packets(image), false)).state, int(STATE_DONE));
    QTRY_VERIFY_WITH_TIMEOUT(sim->firmware(DEVICE_DTU, QStringLiteral("112233")) == image, WAIT_MS);
    // The ID change comes after every other DTU task, since those all address 112233.
    QCOMPARE(run(new ChangeIDTask(dtu("112233"), QStringLiteral("112234"))).state, int(STATE_DONE));

    QCOMPARE(run(new ReadStateTask(station("1234"))).state, int(STATE_DONE));
    // Node 0D0E0F is reached without a deploy ID, so it is addressed directly over the line in
    // answer mode.
    const Outcome direct = run(new ReadTask(node("0D0E0F")));
    QCOMPARE(direct.state, int(STATE_DONE));
    QVERIFY(direct.content.contains(QStringLiteral("节点ID：0x0D0E0F")));
    QCOMPARE(run(new Sleep433Task(node("0D0E0F"), 60)).state, int(STATE_DONE));
    // 60 = 0x003c at node register 0x204.
    QCOMPARE(sim->registers(DEVICE_NODE, QStringLiteral("0D0E0F")).mid(0x204, 2).toHex(), QByteArray("003c"));
    // The simulator records any frame it found fault with; none is allowed, and the frame count
    // shows the line was really busy.
    QCOMPARE(sim->problems(), QStringList());
    QVERIFY(sim->counters().framesIn > 20);
}

// Stations dial the library's TCP server, which answers their reports.
void TestSimTasks::tcpServerWithStationsDiallingIn()
{
    quint16 port = 0;
    {
        // Only finds a free loopback port; the probe closes at the end of this block so
        // KTTcpServer can bind the same port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto *server = new KTTcpServer;
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(port);
    KTConnectionManager *manager = service()->getConnectionManager();
    // The spies start before attach() so that no connection or sent frame is missed.
    QSignalSpy connected(manager, &KTConnectionManager::sigConnectionCome);
    QSignalSpy sent(manager, &KTConnectionManager::sigDataSent);
    QVERIFY(attach(server));
    SimConfig config = simConfig();
    config.reportPeriodMs = 200;
    // Answers are judged as they arrive; lateness is not this test's concern.
    config.answerTimeoutMs = 600000;
    // The simulator is created after the server listens, so its stations can dial in at once.
    sim.reset(new Simulator(config));
    QVERIFY(sim->connectTcp(QStringLiteral("127.0.0.1"), port));
    // Two connections, one per dialling station.
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, WAIT_MS);

    QCOMPARE(run(new ReadTask(station("4321"))).state, int(STATE_DONE));
    QCOMPARE(run(relayed(new ReadStateTask(node("0A1B2C")))).state, int(STATE_DONE));
    QCOMPARE(run(new GetNodeInfoTask(station("1234"))).content.contains(QStringLiteral("0A1B2C")), true);
    // Both stations' time requests answered, and every frame the host sent
    // so far taken in by the simulator, which has judged the answers.
    auto timeAnswers = [&sent]() {
        // Counts frames the host sent whose sixth byte is 0x11; the frame is the third argument of
        // sigDataSent.
        return std::count_if(sent.cbegin(), sent.cend(), [](const QList<QVariant> &args) {
            return args.at(2).toByteArray().mid(5, 1) == QByteArray(1, char(0x11));
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(timeAnswers() >= 2, WAIT_MS);
    // Snapshot of how many frames the host had sent, so the next wait asks the simulator to have
    // taken in at least that many.
    const int frames = sent.size();
    QTRY_VERIFY_WITH_TIMEOUT(sim->counters().framesIn >= frames, WAIT_MS);
    QCOMPARE(sim->problems(), QStringList());
}

// Direct nodes over UDP: the host's subscription frames tell the simulator
// where the host is, and the node's heartbeats open answer mode.
void TestSimTasks::udpAnswerMode()
{
    QVERIFY(sim->bindUdp(0));
    // The subscribe ID names the direct node whose frames this client asks for.
    auto *client = new KTUdpClient;
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(sim->udpPort());
    client->setSubscribeId(QStringLiteral("0D0E0F"));
    QVERIFY(attach(client));
    // The subscription is set only after the client has opened.
    client->setSubscription(200);

    const Outcome read = run(new ReadStateTask(node("0D0E0F")));
    QCOMPARE(read.state, int(STATE_DONE));
    QVERIFY(read.content.contains(QStringLiteral("节点电压: 3.6 V")));
    QCOMPARE(run(new Wakeup433Task(node("0D0E0F"), 30)).state, int(STATE_DONE));
    // 30 = 0x001e at node register 0x202.
    QCOMPARE(sim->registers(DEVICE_NODE, QStringLiteral("0D0E0F")).mid(0x202, 2).toHex(), QByteArray("001e"));
}

// The TCP client in server mode, with the simulator as application server.
void TestSimTasks::applicationServer()
{
    // The host's client dials the simulator here; the simulator, in the role of application
    // server, passes frames on to its devices.
    QVERIFY(sim->listenAppServer(0));
    QVERIFY(attachTcp(sim->appServerPort(), CLIENT_MODE_SERVER));
    QCOMPARE(run(new ReadTask(station("1234"))).state, int(STATE_DONE));
    QCOMPARE(run(new SetNetSleepTask(station("4321"), 5)).state, int(STATE_DONE));
    // 5 = 0x0005 at register 516 of station 4321, checking the write reached the second station as
    // well as reads reaching the first.
    QCOMPARE(sim->registers(DEVICE_STATION, QStringLiteral("4321")).mid(516, 2).toHex(), QByteArray("0005"));
    const Outcome relayedRead = run(relayed(new ReadTask(node("0A1B2C"))));
    QCOMPARE(relayedRead.state, int(STATE_DONE));
    QVERIFY(relayedRead.content.contains(QStringLiteral("节点ID：0x0A1B2C")));
}

// Lost answers are made up for by resends; damaged ones are skipped by the
// parser, and every task still ends, done or timed out.
void TestSimTasks::dropsAndCorruption_data()
{
    QTest::addColumn<double>("drop");
    QTest::addColumn<double>("corrupt");

    // Each row applies one kind of damage alone, so its own branch of the checks at the end
    // applies.
    QTest::newRow("drop 0.2") << 0.2 << 0.0;
    QTest::newRow("corrupt 0.2") << 0.0 << 0.2;
}

void TestSimTasks::dropsAndCorruption()
{
    QFETCH(double, drop);
    QFETCH(double, corrupt);

    TaskTimings lossy = shortSilences();
    // The narrower resend interval only matters under loss, so it is set for this test alone.
    lossy.resendInterval = LOSSY_RESEND_MS;
    // The scope of init() goes first, so that the defaults come back in order.
    timings.reset();
    timings.reset(new TimingsScope(lossy));
    SimConfig config = simConfig();
    config.dropRate = drop;
    config.corruptRate = corrupt;
    // Split delivery is turned on together with corruption, so the parser also has to rejoin
    // frames that arrive in pieces.
    config.split = corrupt > 0;
    sim.reset(new Simulator(config));
    QVERIFY(sim->listenTcp(0));
    QVERIFY(attachTcp(sim->tcpPort(), CLIENT_MODE_DIRECT));

    int done = 0;
    for (int i = 0; i < 10; ++i) {
        // Alternates between the two stations, 4321 for even i and 1234 for odd.
        const Outcome outcome = run(new ReadTask(station(i % 2 ? "1234" : "4321")));
        // Any state other than done or timed out, including -1 from a cancelled run, fails the
        // test.
        QVERIFY(outcome.state == STATE_DONE || outcome.state == STATE_TIMEOUT);
        done += outcome.state == STATE_DONE;
    }
    const SimCounters counters = sim->counters();
    // Under drops, resends must bring all ten reads home; under corruption, only at least one has
    // to succeed. Either way the counters confirm that damage really happened.
    if (drop > 0) {
        QCOMPARE(done, 10);
        QVERIFY(counters.dropped > 0);
    } else {
        QVERIFY(done > 0);
        QVERIFY(counters.corrupted > 0);
    }
}

// Runs without a GUI application object, as the tests need only the event loop and networking.
QTEST_GUILESS_MAIN(TestSimTasks)
#include "tst_simtasks.moc"
