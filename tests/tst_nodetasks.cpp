/*
 * Drives the three node write tasks through TaskDriver and checks the frame each one sends, its
 * messages and its end state, and that each task refuses a device that is not a node. makeTask
 * maps a kind string to a task. writes starts the task, plays the node's own transmission, checks
 * the single frame written in answer, then plays the node's acknowledgement. The refusal test
 * builds the task inside a child process, so the failed assertion it expects can be seen from the
 * parent.
 */
#include <QTest>

#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/node/correctparkstatetask.h"
#include "core/task/node/sleep433task.h"
#include "core/task/node/wakeup433task.h"
#include "deathtest.h"
#include "taskdriver.h"

namespace {

const QString NODE_ID = QStringLiteral("0A1B2C");

// Any kind other than sleep or wake builds the parking correction task, which takes no value.
BaseTask *makeTask(const QString &kind, Device *device, int value)
{
    if (kind == QLatin1String("sleep"))
        return new Sleep433Task(device, value);
    if (kind == QLatin1String("wake"))
        return new Wakeup433Task(device, value);
    return new CorrectParkStateTask(device);
}

} // namespace

// Writes to a node's radio and parking registers, served in answer mode:
// the command goes out when the node next transmits.
class NodeTasksTest : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void otherDevicesAreRejected_data();
    void otherDevicesAreRejected();
};

void NodeTasksTest::writes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("initMsg");
    QTest::addColumn<QString>("content");
    // 600 seconds is 0x0258, the last two bytes of the framed data.
    QTest::newRow("sleep 600 s")
        << "sleep" << 600
        << TaskDriver::framed("AAAA0A1B2CF30700", QByteArray::fromHex("07020400020258"))
        << QStringLiteral("正在准备休眠节点 0A1B2C ") << QStringLiteral("节点 0A1B2C 休眠成功");
    // 70000 is 0x11170, and only 0x1170 reaches the frame, so a larger value wraps instead of
    // being refused.
    QTest::newRow("wake 70000 s: only the low 16 bits")
        << "wake" << 70000
        << TaskDriver::framed("AAAA0A1B2CF30700", QByteArray::fromHex("07020200021170"))
        << QStringLiteral("正在准备唤醒节点 0A1B2C ") << QStringLiteral("节点 0A1B2C 唤醒成功");
    QTest::newRow("correct the parking state")
        << "park" << 0
        << TaskDriver::framed("AAAA0A1B2CF30600", QByteArray::fromHex("070201000102"))
        << QStringLiteral("正在将节点 0A1B2C 的状态纠正为无车")
        << QStringLiteral("节点 0A1B2C 收到纠正无车的命令，将进行纠正，请不要产生干扰");
}

void NodeTasksTest::writes()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QByteArray, frame);
    QFETCH(QString, initMsg);
    QFETCH(QString, content);
    Node node;
    node.id = NODE_ID;
    TaskDriver driver;
    BaseTask *task = makeTask(kind, &node, value);
    driver.start(task);
    QCOMPARE(task->getInitMsg(), initMsg);
    QCOMPARE(int(task->getFuncode()), 0xF3);
    // In answer mode nothing is written at start; the command waits for the node.
    QVERIFY(driver.written.isEmpty());

    // Code 0x82 from the node is the transmission that releases the pending command, so exactly
    // one frame must be written right after it.
    driver.reply(DEVICE_NODE, NODE_ID, 0x82, QByteArray::fromHex("07"));
    QCOMPARE(driver.written, QList<QByteArray>{frame});
    // The acknowledgement repeats the first five bytes of the command's data under code 0xF3; that
    // reply moves the task to done.
    driver.reply(DEVICE_NODE, NODE_ID, 0xF3, TaskDriver::frameData(frame).left(5));

    QCOMPARE(task->getState(), int(STATE_DONE));
    // The success content is compared only after finish() has run.
    driver.finish();
    QCOMPARE(task->getContent(), content);
}

void NodeTasksTest::otherDevicesAreRejected_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("forStation");
    QTest::newRow("sleep for a station") << "sleep" << true;
    QTest::newRow("wake for a DTU") << "wake" << false;
    QTest::newRow("park correction for a station") << "park" << true;
}

void NodeTasksTest::otherDevicesAreRejected()
{
    QFETCH(QString, kind);
    QFETCH(bool, forStation);
    // Building the task inside runInChild means the expected assertion ends only the child; the
    // parent then reads where it died.
    const DeathResult result = runInChild([kind, forStation] {
        Station station;
        station.id = QStringLiteral("1234");
        Dtu dtu;
        // The DTU carries the node's own ID, so the refusal has to come from the device type and
        // not from an ID mismatch.
        dtu.id = NODE_ID;
        TaskDriver driver;
        driver.start(makeTask(kind, forStation ? static_cast<Device *>(&station) : &dtu, 1));
    });
    // Every row must die on a failed assertion whose text is false, inside the base task source.
    QVERIFY_DIED_AT(result, QStringLiteral("false"), QStringLiteral("core/task/basetask.cpp"));
}

QTEST_GUILESS_MAIN(NodeTasksTest)
#include "tst_nodetasks.moc"
