/*
 * Unit and service-level tests for the device tasks. Each task is driven either by hand on a Bench
 * (its own connection manager over a FakeTransport) or through the shared ZIVAvovada singleton.
 * Frames are built from hex text, fed to the task or the service link, and the tests then check
 * the exact bytes sent, the task state, the message and content texts, and the order of the
 * service's signals. Timing tests shorten resends with a TimingsScope. Assertion checks run each
 * faulty call in a child process and expect it to abort at a named expression and file. One test
 * drives a real local TCP peer instead of the fake link.
 */
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

#include "connection/ktconnectionmanager.h"
#include "connection/kttcpclient.h"
#include "core/common/helper.h"
#include "core/device/devicemanager.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/changeidtask.h"
#include "core/task/readcachetask.h"
#include "core/task/readstatetask.h"
#include "core/task/readtask.h"
#include "core/task/restarttask.h"
#include "core/task/scanidtask.h"
#include "core/task/writecachetask.h"
#include "core/task/writetask.h"
#include "core/task/zivavovada.h"

#include "deathtest.h"
#include "faketransport.h"
#include "taskdriver.h"

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces inside the frame
// strings below only group bytes and add nothing to the result.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Wraps a payload given as hex in a complete device frame of the station kind. nodeFrame and
// dtuFrame do the same for the other two device kinds, so a test only states the sender id, the
// function code and the data.
QByteArray stationFrame(const char *id, unsigned char code, const char *data)
{
    return FakeTransport::deviceFrame(DEVICE_STATION, QString::fromLatin1(id), code, hex(data));
}

QByteArray nodeFrame(const char *id, unsigned char code, const char *data)
{
    return FakeTransport::deviceFrame(DEVICE_NODE, QString::fromLatin1(id), code, hex(data));
}

QByteArray dtuFrame(const char *id, unsigned char code, const char *data)
{
    return FakeTransport::deviceFrame(DEVICE_DTU, QString::fromLatin1(id), code, hex(data));
}

// The smallest concrete task: a test chooses its function code.
class BareTask : public BaseTask
{
public:
    // The function code is set after BaseTask's constructor has run, so a code of 0 reaches init()
    // unchanged; the assertions test uses that to hit the funcode check.
    BareTask(Device *device, unsigned char code)
        : BaseTask(device)
    {
        funcode = code;
    }

protected:
    // Rejects every reply and builds empty data, so only the base class's request path and its
    // checks are exercised.
    bool processFrame(FrameStruct &) override { return false; }
    QByteArray buildData() override { return QByteArray(); }
};

// A read that has something to say as soon as it starts.
class AnnouncingTask : public ReadTask
{
public:
    using ReadTask::ReadTask;

    // The message is set after ReadTask::init(), so it is already present when the service reports
    // the start. startMessageInTheSameTurn relies on that.
    void init() override
    {
        ReadTask::init();
        message = QStringLiteral("announced");
    }
};

// Writes one byte more than its range holds.
class OverlongWriteTask : public WriteTask
{
public:
    using WriteTask::WriteTask;

protected:
    // Appending one byte after the normal command makes the data one byte longer than the range
    // plus its 5-byte head, so WriteTask's length check fails.
    void buildDataCmd(QByteArray &data) override
    {
        WriteTask::buildDataCmd(data);
        data += '\x01';
    }
};

// One task driven by hand, as the task service would drive it, over its own
// manager and fake link.
struct Bench {
    // Held by pointer so its address stays fixed after it is passed to the manager in the
    // constructor.
    std::unique_ptr<FakeTransport> link = std::make_unique<FakeTransport>();
    KTConnectionManager manager;
    std::unique_ptr<BaseTask> task;

    // The order matters. The link is attached and opened before init(), and the manager is set on
    // the task before init(), because init() sends the first request right away. The assertions
    // test shows that init() without a manager aborts.
    explicit Bench(BaseTask *t)
        : task(t)
    {
        manager.setConn(link.get());
        manager.open();
        task->setConnectionManager(&manager);
        task->init();
    }

    // Frames go to the task only while it is running. Once a reply has ended the task, any further
    // frames in the same bytes are dropped, much as the service does between tasks.
    void deliver(const QByteArray &bytes)
    {
        for (FrameStruct frame : FakeTransport::parse(bytes)) {
            if (task->getState() == STATE_RUNNING)
                task->process(frame);
        }
    }

    int state() const { return task->getState(); }
};

// The devices every test talks to.
struct Devices {
    Station station;
    Node node;
    Dtu dtu;

    // The node and the DTU share the id 0A1B2C, so a frame's device kind, not only its id, decides
    // which task accepts it.
    Devices()
    {
        station.id = QStringLiteral("1234");
        node.id = QStringLiteral("0A1B2C");
        dtu.id = QStringLiteral("0A1B2C");
    }
};

using TaskFactory = std::function<BaseTask *(Devices &)>;

// Deploy id 1234 is the station's id in Devices, so the task is sent through that station.
// setDeployId must receive exactly four characters, or the deploy-id assertion fires.
template <typename Task>
BaseTask *relayed(Task *task)
{
    task->setDeployId(QStringLiteral("1234"));
    return task;
}

// Built once on first call. The data rows name tasks by these keys, so a key must match exactly.
// value() on an unknown key yields an empty std::function, which throws std::bad_function_call
// when called.
const QHash<QString, TaskFactory> &taskFactories()
{
    static const QHash<QString, TaskFactory> factories = {
        {"station read", [](Devices &d) { return new ReadTask(&d.station); }},
        {"dtu read", [](Devices &d) { return new ReadTask(&d.dtu); }},
        {"direct node read", [](Devices &d) { return new ReadTask(&d.node); }},
        {"relayed node read", [](Devices &d) { return relayed(new ReadTask(&d.node)); }},
        {"station scan", [](Devices &d) { return new ScanIdTask(&d.station); }},
        {"station state", [](Devices &d) { return new ReadStateTask(&d.station); }},
        {"dtu state", [](Devices &d) { return new ReadStateTask(&d.dtu); }},
        {"station restart", [](Devices &d) { return new RestartTask(&d.station); }},
        {"relayed node restart", [](Devices &d) { return relayed(new RestartTask(&d.node)); }},
        {"dtu restart", [](Devices &d) { return new RestartTask(&d.dtu); }},
        {"station change id",
         [](Devices &d) { return new ChangeIDTask(&d.station, QStringLiteral("5678")); }},
        {"dtu change id",
         [](Devices &d) { return new ChangeIDTask(&d.dtu, QStringLiteral("55AA77")); }},
        {"direct node change id",
         [](Devices &d) { return new ChangeIDTask(&d.node, QStringLiteral("0A1B2D")); }},
        {"relayed node change id",
         [](Devices &d) { return relayed(new ChangeIDTask(&d.node, QStringLiteral("0A1B2D"))); }},
        {"station cache read", [](Devices &d) { return new ReadCacheTask(&d.station, 1024, 4); }},
        {"relayed node cache write",
         [](Devices &d) { return relayed(new WriteCacheTask(&d.node, 8, 2, hex("ABCD"))); }},
    };
    return factories;
}

// Collects the service's signals in the order they come.
class ServiceRecorder : public QObject
{
public:
    // Each event is a plain string: "started:" plus the start text, "message:" plus the progress
    // text, or "finished:<state>:" plus the content. For example, a timed-out read records
    // "finished:3:" followed by its time-out text.
    explicit ServiceRecorder(ZIVAvovada *service)
    {
        connect(service, &ZIVAvovada::taskStarted, this, [this](BaseTask *t) {
            events << QStringLiteral("started:") + t->getInitMsg();
        });
        connect(service, &ZIVAvovada::sendMessage, this, [this](BaseTask *, const QString &text) {
            events << QStringLiteral("message:") + text;
        });
        connect(service, &ZIVAvovada::taskFinished, this, [this](BaseTask *t) {
            events << QStringLiteral("finished:%1:").arg(t->getState()) + t->getContent();
        });
    }

    QStringList events;
};

// Collects the log lines written while it exists.
class LogCapture
{
public:
    // The previous handler is saved here and reinstalled by the destructor, so capturing ends when
    // the scope closes.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }

    // Static because a plain function-pointer handler cannot reach an instance. Lines persist
    // across captures, so a test must clear them after creating the capture.
    static QStringList lines;

private:
    // Keeps only the text; the message type and source context are ignored.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        lines << text;
    }

    QtMessageHandler previous;
};

QStringList LogCapture::lines;

// A 116-byte station parameter block with a few recognisable values.
QByteArray stationBlock()
{
    // Bytes not set here stay zero. Server port 0x4650 is 18000; stationParametersOverTcp later
    // expects 18001, 0x4651, to be written back.
    QByteArray block(116, '\0');
    block.replace(10, 2, hex("1234"));      // station ID
    block.replace(40, 4, hex("0A000009"));  // server 10.0.0.9
    block.replace(50, 2, hex("4650"));      // server port 18000
    block[64] = 0x7F;                        // every interface enabled
    return block;
}

// Answers register reads and writes like station 1234 whose register image
// starts with `block`; remembers the data of every write request.
class StationPeer : public QObject
{
public:
    // The register image answers reads by offset. For example, a read of start 40 length 4 returns
    // the server address bytes placed by stationBlock().
    explicit StationPeer(const QByteArray &block)
        : image(block)
    {
        // Port 0 lets the system pick a free port; port() reports the chosen one to the client.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Only the latest connection is answered; an earlier socket is no longer read from.
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] { answer(); });
        });
    }

    quint16 port() const { return server.serverPort(); }

    QList<QByteArray> writes;

private:
    // Every request is echoed with its 5-byte head. Bytes 1-2 of the head give the start and bytes
    // 3-4 give the length. For a read, the image slice is appended; a write's whole data is
    // recorded. For example, a write head of 00 000C 0048 means start 12 and length 72.
    void answer()
    {
        // Host-to-station frames start AB AB, the header a node parser seeks.
        for (const FrameStruct &request : requests.Parse(socket->readAll())) {
            const QByteArray head = request.data.left(5);
            const int start = int(Helper::byteArray2Uint(head.mid(1, 2)));
            const int length = int(Helper::byteArray2Uint(head.mid(3, 2)));
            QByteArray reply = head;
            // Code 0x52 is treated as a read. Every other code is treated as a write and its data
            // is kept for the test to inspect.
            if (request.code == 0x52) {
                reply += image.mid(start, length);
            } else {
                writes << request.data;
            }
            socket->write(FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"),
                                                      request.code, reply));
        }
    }

    QByteArray image;
    QTcpServer server;
    QTcpSocket *socket = nullptr;
    // Parses with the node parser because requests from the host carry the AB AB header that this
    // parser looks for.
    ProtocolParser requests{DEVICE_NODE};
};

} // namespace

// Most slots share the ZIVAvovada singleton and its connection manager, so init() and cleanup()
// must leave it with no task and a fresh link for the next slot.
class TaskTest : public QObject
{
    Q_OBJECT

private:
    // Taken from getInstance() once and never deleted; it lives for the whole run.
    ZIVAvovada *service = nullptr;
    FakeTransport *serviceLink = nullptr;

    // Hands the service a fresh fake link.
    void attachServiceLink()
    {
        // The manager keeps the previous connection until this call replaces it. serviceLink is
        // the pointer the tests read sent frames from and push replies into.
        serviceLink = new FakeTransport;
        service->getConnectionManager()->setConn(serviceLink);
        service->getConnectionManager()->open();
    }

private slots:
    // Only the singleton is fetched here; each slot's link comes from init().
    void initTestCase() { service = ZIVAvovada::getInstance(); }

    void init() { attachServiceLink(); }

    // Cancels any leftover task and waits until the service drops it. It then closes the link and
    // flushes deferred deletions, so objects removed with deleteLater are gone before the next
    // slot. The short wait lets queued work from the cancel run first.
    void cleanup()
    {
        service->cancelTask();
        QTRY_VERIFY(service->getTask() == nullptr);
        service->getConnectionManager()->close();
        serviceLink = nullptr;
        QTest::qWait(5);
        // Deferred deletions are not processed by plain qWait outside a nested event loop at the
        // same level, so they are posted explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each row pairs a factory key with the single frame its init() must send. Relayed rows show
    // the node request wrapped inside a station frame with code 68.
    void requestFrames_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("station parameter read")
            << "station read" << hex("ABAB00123452000505 0000000074");
        QTest::newRow("dtu parameter read")
            << "dtu read" << hex("ADAD0A1B2CD20005F4 000000001E");
        QTest::newRow("node read relayed by station 1234")
            << "relayed node read" << hex("ABAB001234 68000C42 00 0A1B2CF205BE0000000074");
        QTest::newRow("station scan") << "station scan" << hex("ABAB0012345200057D 000000000C");
        QTest::newRow("station state") << "station state" << hex("ABAB00123452000549 000400003C");
        QTest::newRow("dtu state") << "dtu state" << hex("ADAD0A1B2CDA0002E4 0001");
        QTest::newRow("station restart")
            << "station restart" << hex("ABAB00123453000671 000200000101");
        QTest::newRow("node restart relayed")
            << "relayed node restart" << hex("ABAB001234 68000D43 00 0A1B2CF306CA000200000101");
        QTest::newRow("dtu restart") << "dtu restart" << hex("ADAD0A1B2CD40002EA 0001");
        QTest::newRow("station 1234 becomes 5678")
            << "station change id" << hex("ABAB00123453000859 0000090003005678");
        QTest::newRow("dtu becomes 55AA77")
            << "dtu change id" << hex("ADAD0A1B2CD3000963 00000800040055AA77");
        QTest::newRow("station cache read")
            << "station cache read" << hex("ABAB00123452000571 0004000004");
        QTest::newRow("node cache write relayed")
            << "relayed node cache write" << hex("ABAB001234 68000E40 00 0A1B2CF307A50000080002ABCD");
    }

    // Only init() runs, so exactly one frame must be on the link and the task must still be
    // waiting for a reply.
    void requestFrames()
    {
        QFETCH(QString, task);
        QFETCH(QByteArray, frame);
        Devices devices;
        Bench bench(taskFactories().value(task)(devices));
        QCOMPARE(bench.link->sent, QList<QByteArray>{frame});
        QCOMPARE(bench.state(), int(STATE_RUNNING));
    }

    // Rows name a reply and whether it ends the task. A rejected reply leaves the task running
    // rather than failing it. For example, the 3-byte cache answer to a 4-byte read is ignored.
    void replies_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("cache read, 4 bytes")
            << "station cache read" << stationFrame("1234", 0x52, "0004000004 01020304") << true;
        QTest::newRow("cache read, 3 bytes")
            << "station cache read" << stationFrame("1234", 0x52, "0004000004 010203") << false;
        QTest::newRow("cache read, other start echoed")
            << "station cache read" << stationFrame("1234", 0x52, "0004010004 01020304") << false;
        QTest::newRow("cache read, other length echoed")
            << "station cache read" << stationFrame("1234", 0x52, "0004000005 01020304") << false;
        QTest::newRow("cache read, write code")
            << "station cache read" << stationFrame("1234", 0x53, "0004000004 01020304") << false;
        QTest::newRow("cache read, other station")
            << "station cache read" << stationFrame("4321", 0x52, "0004000004 01020304") << false;
        QTest::newRow("restart, echo")
            << "station restart" << stationFrame("1234", 0x53, "0002000001") << true;
        QTest::newRow("restart, wrong length echoed")
            << "station restart" << stationFrame("1234", 0x53, "0002000002") << false;
        QTest::newRow("restart, data left in")
            << "station restart" << stationFrame("1234", 0x53, "000200000101") << false;
        QTest::newRow("change id, reply from old id")
            << "station change id" << stationFrame("1234", 0x53, "0000090003") << false;
        QTest::newRow("change id, reply from new id")
            << "station change id" << stationFrame("5678", 0x53, "0000090003") << true;
        QTest::newRow("dtu state, status read")
            << "dtu state" << dtuFrame("0A1B2C", 0xDA, "000101020304") << true;
        QTest::newRow("dtu state, status not read")
            << "dtu state" << dtuFrame("0A1B2C", 0xDA, "000001020304") << false;
        QTest::newRow("dtu state, register echo form")
            << "dtu state" << dtuFrame("0A1B2C", 0xDA, "0000000000") << false;
        QTest::newRow("dtu restart, short form")
            << "dtu restart" << dtuFrame("0A1B2C", 0xD4, "0001") << true;
        QTest::newRow("dtu restart, register echo form")
            << "dtu restart" << dtuFrame("0A1B2C", 0xD4, "0000000000") << false;
        // The node's restart echo is reused inside two forwarding frames, so only the forwarding
        // station's id differs between the two rows.
        const QByteArray restartEcho = nodeFrame("0A1B2C", 0xF3, "0002000001");
        QTest::newRow("relayed restart, forwarded by 1234")
            << "relayed node restart" << FakeTransport::forwardedFrame("1234", restartEcho) << true;
        QTest::newRow("relayed restart, forwarded by another station")
            << "relayed node restart" << FakeTransport::forwardedFrame("4321", restartEcho) << false;
        QTest::newRow("relayed restart, acknowledgement only")
            << "relayed node restart" << stationFrame("1234", 0x68, "00") << false;
        // A direct node task waits for the node's 82 frame before it sends. This frame comes first
        // in the delivered bytes so that the reply that follows is answering a sent request.
        const QByteArray nodeSpeaks = nodeFrame("0A1B2C", 0x82, "25");
        QTest::newRow("direct node change id, reply from new id")
            << "direct node change id"
            << nodeSpeaks + nodeFrame("0A1B2D", 0xF3, "2500050003") << true;
        QTest::newRow("direct node change id, reply from old id")
            << "direct node change id"
            << nodeSpeaks + nodeFrame("0A1B2C", 0xF3, "2500050003") << false;
        QTest::newRow("relayed node change id, reply from new id")
            << "relayed node change id"
            << FakeTransport::forwardedFrame("1234", nodeFrame("0A1B2D", 0xF3, "0000050003"))
            << true;
    }

    // Accepted replies must end in STATE_DONE. All others must leave STATE_RUNNING untouched.
    void replies()
    {
        QFETCH(QString, task);
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        Devices devices;
        Bench bench(taskFactories().value(task)(devices));
        bench.deliver(reply);
        QCOMPARE(bench.state(), int(accepted ? STATE_DONE : STATE_RUNNING));
    }

    // Checks the texts produced by accepted replies: the byte dump as the message, and the success
    // line plus the device's own formatting as the content.
    void replyTexts()
    {
        Devices devices;
        Bench cacheRead(new ReadCacheTask(&devices.station, 1024, 4));
        cacheRead.deliver(stationFrame("1234", 0x52, "0004000004 01020304"));
        QCOMPARE(cacheRead.task->getMessage(), Helper::byteArray2Text(hex("01020304")));
        QCOMPARE(cacheRead.task->getContent(),
                 QStringLiteral("读取基站 1234 的寄存器数据成功\n")
                     + Station::displayCache(1024, hex("01020304")).mid(1));

        Bench dtuState(new ReadStateTask(&devices.dtu));
        dtuState.deliver(dtuFrame("0A1B2C", 0xDA, "000101020304"));
        QByteArray status = hex("01020304");
        QCOMPARE(dtuState.task->getContent(),
                 QStringLiteral("读取透传模块 0A1B2C 的运行状态成功") + Dtu().parseStatus(status));

        Bench changeId(new ChangeIDTask(&devices.station, QStringLiteral("5678")));
        changeId.deliver(stationFrame("5678", 0x53, "0000090003"));
        QCOMPARE(changeId.task->getContent(),
                 QStringLiteral("更改基站 1234 的ID成功\n\t新ID: 5678"));
        // A successful id change reports the new id in its content but leaves the Station object's
        // id as it was.
        QCOMPARE(devices.station.id, QStringLiteral("1234"));
    }

    // A register dump of a station that covers where the APN password may
    // lie shows "**" for those bytes: exactly the password's when the page
    // holds the three text lengths, else the whole text area from 196 on.
    void registerDumpHidesTheApnPassword_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("hiddenFrom");
        QTest::addColumn<int>("hiddenTo");
        // The 28 bytes written at 180 put six 2-byte values at 180-191, the flag at 192, the
        // lengths 03 02 04 at 193-195, "cmn" plus a terminator at 196-199, "ab" plus a terminator
        // at 200-202, and "pass" at 203-206. So only 203-206 are hidden when the lengths are in
        // the page.
        QTest::newRow("the whole APN block") << 180 << 76 << 203 << 207;
        QTest::newRow("from the lengths on") << 193 << 20 << 203 << 207;
        QTest::newRow("texts without their lengths") << 200 << 10 << 200 << 210;
        QTest::newRow("up to the end of the registers") << 240 << 30 << 240 << 256;
        // A range of 0 to 0 hides nothing. Reading 170 for 26 ends at 195, before the texts begin,
        // and 256 onward is past the hidden area.
        QTest::newRow("before the texts") << 170 << 26 << 0 << 0;
        QTest::newRow("after the APN block") << 256 << 8 << 0 << 0;
    }

    void registerDumpHidesTheApnPassword()
    {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, hiddenFrom);
        QFETCH(int, hiddenTo);
        // Sub-stations, enabled, name "cmn", user "ab", password "pass".
        QByteArray registers(300, '\x5A');
        // Everything outside 180-207 is filled with 5A, so any register shown in clear can be
        // checked against a known byte.
        registers.replace(180, 28, hex("000100020003000400050006 01 030204 636D6E00 616200 70617373 00"));
        const QByteArray page = registers.mid(start, length);
        Devices devices;
        Bench cacheRead(new ReadCacheTask(&devices.station, quint16(start), quint16(length)));
        // Builds the reply data by hand: one leading zero byte, then the 2-byte start and 2-byte
        // length, then the page. This echoes the requested range so the task accepts it.
        const QByteArray data = QByteArray(1, '\0') + Helper::uint2ByteArray(uint(start), 2)
            + Helper::uint2ByteArray(uint(length), 2) + page;
        cacheRead.deliver(FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x52, data));

        QString expected;
        // The expected message is the dump of each register in turn, with "** " in place of each
        // hidden byte.
        for (int reg = start; reg < start + length; ++reg) {
            const bool hidden = reg >= hiddenFrom && reg < hiddenTo;
            expected += hidden ? QStringLiteral("** ") : Helper::byteArray2Text(registers.mid(reg, 1));
        }
        QCOMPARE(cacheRead.state(), int(STATE_DONE));
        QCOMPARE(cacheRead.task->getMessage(), expected);

        // The same data read from a node is shown in full, so the hiding applies to stations only.
        Bench nodeRead(new ReadCacheTask(&devices.node, quint16(start), quint16(length)));
        nodeRead.deliver(FakeTransport::deviceFrame(DEVICE_NODE, devices.node.id, 0xF2, data));
        QCOMPARE(nodeRead.task->getMessage(), Helper::byteArray2Text(page));
    }

    // The longest duration is 10 for stations and 999 for nodes, whether direct or relayed. A
    // relayed node's start text also names the forwarding station.
    void startTexts_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("initMsg");
        QTest::addColumn<int>("longestDuration");
        QTest::newRow("station") << "station read" << QStringLiteral("正在读取基站 1234 的参数") << 10;
        QTest::newRow("direct node")
            << "direct node read" << QStringLiteral("正在读取节点 0A1B2C 的参数") << 999;
        QTest::newRow("relayed node")
            << "relayed node read"
            << QStringLiteral("正在读取节点 0A1B2C 的参数（通过基站 1234 转发）") << 999;
        QTest::newRow("restart") << "station restart" << QStringLiteral("正在重启基站 1234 ") << 10;
    }

    // getCurrentTask() on a plain task is the task itself.
    void startTexts()
    {
        QFETCH(QString, task);
        QFETCH(QString, initMsg);
        QFETCH(int, longestDuration);
        Devices devices;
        Bench bench(taskFactories().value(task)(devices));
        QCOMPARE(bench.task->getInitMsg(), initMsg);
        QCOMPARE(bench.task->getLongestDuration(), longestDuration);
        QCOMPARE(bench.task->getCurrentTask(), bench.task.get());
    }

    // Without an acknowledgement the relayed command is resent until the
    // time-out; once the station has it, the task waits for the reply.
    void relayAcknowledgement_data()
    {
        QTest::addColumn<bool>("acknowledged");
        QTest::newRow("no acknowledgement") << false;
        QTest::newRow("acknowledged by the station") << true;
    }

    // The TimingsScope shortens the resend timings for the rest of the slot. Without it, the
    // time-out path would run at the normal intervals.
    void relayAcknowledgement()
    {
        QFETCH(bool, acknowledged);
        TimingsScope quick;
        Devices devices;
        Bench bench(relayed(new ReadTask(&devices.node)));
        if (acknowledged) {
            bench.deliver(stationFrame("1234", 0x68, "00"));
            QCOMPARE(bench.task->getMessage(), QStringLiteral("基站 1234 收到命令"));
            // Waiting ten resend intervals after the acknowledgement must produce no second send,
            // because the acknowledgement stops resending.
            QTest::qWait(10 * TimingsScope::quick().resendInterval);
            QCOMPARE(bench.state(), int(STATE_RUNNING));
            QCOMPARE(bench.link->sent.size(), 1);
            // The forwarded node reply echoes the read head and carries 116 zero bytes of
            // parameters.
            QByteArray reply = hex("0000000074") + QByteArray(116, '\0');
            bench.deliver(FakeTransport::forwardedFrame(
                "1234", FakeTransport::deviceFrame(DEVICE_NODE, "0A1B2C", 0xF2, reply)));
            QCOMPARE(bench.state(), int(STATE_DONE));
        } else {
            // Without an acknowledgement, the task sends five identical frames and then times out.
            // The 200 ms wait afterward checks that no late tick adds a sixth.
            QTRY_COMPARE(bench.state(), int(STATE_TIMEOUT));
            // A tick after the end sends nothing more.
            QTest::qWait(200);
            QCOMPARE(bench.link->sent.size(), 5);
            QCOMPARE(bench.link->sent.count(bench.link->sent.first()), 5);
        }
    }

    // A direct node read uses send type 1. It sends only in answer to the node's own 82 frames and
    // resends once per such frame.
    void answerMode()
    {
        TimingsScope quick;
        Devices devices;
        Bench bench(new ReadTask(&devices.node));
        QCOMPARE(bench.task->getSendType(), 1);
        QVERIFY(bench.link->sent.isEmpty());

        // A frame from another id, or one with no data byte, does not trigger a send.
        bench.deliver(nodeFrame("0A1B2D", 0x82, "25"));
        bench.deliver(nodeFrame("0A1B2C", 0x82, ""));
        QVERIFY(bench.link->sent.isEmpty());

        bench.deliver(nodeFrame("0A1B2C", 0x82, "25"));
        // The node's byte 25 becomes the first data byte of the request. A first send produces no
        // progress message.
        QCOMPARE(bench.link->sent, QList<QByteArray>{hex("AAAA0A1B2CF2059B 2500000074")});
        QCOMPARE(bench.task->getMessage(), QString());

        bench.deliver(nodeFrame("0A1B2C", 0x82, "26"));
        QCOMPARE(bench.task->getMessage(), QStringLiteral("节点 0A1B2C 未回应，第 2 次发送命令"));
        // A later 82 frame sends again with the new byte 26 at offset 8 and reports the attempt
        // count.
        QCOMPARE(bench.link->sent.last().at(8), '\x26');

        bench.deliver(nodeFrame("0A1B2C", 0x82, "27"));
        bench.deliver(nodeFrame("0A1B2C", 0x82, "28"));
        // Time alone does not end the wait here. After three answer-mode end periods, the task is
        // still running between node frames.
        QTest::qWait(3 * TimingsScope::quick().answerModeEnd);
        QCOMPARE(bench.state(), int(STATE_RUNNING));

        bench.deliver(nodeFrame("0A1B2C", 0x82, "29"));
        QCOMPARE(bench.task->getMessage(), QStringLiteral("节点 0A1B2C 未回应，第 5 次发送命令"));
        QCOMPARE(bench.link->sent.size(), 5);
        // The fifth send uses up the attempts, and the time-out follows without further node
        // frames.
        QTRY_COMPARE_WITH_TIMEOUT(bench.state(), int(STATE_TIMEOUT), 5000);
    }

    void answerModeReply()
    {
        Devices devices;
        Bench bench(new ReadStateTask(&devices.node));
        bench.deliver(nodeFrame("0A1B2C", 0x82, "07"));
        QCOMPARE(bench.link->sent.size(), 1);
        // The node's byte 07 leads the reply head, matching the byte it was last asked with,
        // followed by 42 bytes of state.
        QByteArray reply = hex("070400002A") + QByteArray(42, '\0');
        bench.deliver(FakeTransport::deviceFrame(DEVICE_NODE, "0A1B2C", 0xF2, reply));
        QCOMPARE(bench.state(), int(STATE_DONE));
    }

    // A relayed scan reports the answering node's id as its message and finishes on its own, after
    // the single request.
    void scanRelayedNode()
    {
        TimingsScope quick;
        Devices devices;
        Bench bench(relayed(new ScanIdTask(&devices.node)));
        bench.deliver(stationFrame("1234", 0x68, "00"));
        bench.deliver(FakeTransport::forwardedFrame(
            "1234", nodeFrame("0A1B2C", 0xF2, "000000000C 000000000000000000000000")));
        QCOMPARE(bench.task->getMessage(), QStringLiteral("0A1B2C"));
        QTRY_COMPARE(bench.state(), int(STATE_DONE));
        QCOMPARE(bench.link->sent.size(), 1);
    }

    // A station scan keeps listening after the first answer, reports each answering id in arrival
    // order, and ends as done with empty content. It sends only one request.
    void scanTwoStations()
    {
        TimingsScope quick;
        Devices devices;
        ServiceRecorder recorder(service);
        service->addTask(new ScanIdTask(&devices.station));
        QTRY_COMPARE(serviceLink->sent.size(), 1);
        const char *answer = "000000000C 000000000000000000000000";
        // Both answers arrive in one read, so the parser must split them and pass both to the
        // running scan.
        serviceLink->receive(stationFrame("1234", 0x52, answer) + stationFrame("5678", 0x52, answer));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 4, 5000);
        QCOMPARE(recorder.events,
                 QStringList({"started:", "message:1234", "message:5678", "finished:2:"}));
        QCOMPARE(serviceLink->sent.size(), 1);
    }

    // addTask returns before the task starts or sends. The start, the progress message and the
    // finish then follow in that order, and the service has no task afterward.
    void serviceSignalsInOrder()
    {
        Devices devices;
        ServiceRecorder recorder(service);
        QSignalSpy finished(service, &ZIVAvovada::taskFinished);
        service->addTask(new ReadCacheTask(&devices.station, 1024, 4));
        // The host finishes its own turn before the task starts.
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(serviceLink->sent.isEmpty());
        QTRY_COMPARE(serviceLink->sent.size(), 1);
        serviceLink->receive(stationFrame("1234", 0x52, "0004000004 01020304"));
        // finished.wait runs the event loop, so the reply is processed while waiting.
        QVERIFY(finished.wait(5000));
        QCOMPARE(recorder.events,
                 QStringList({"started:正在读取基站 1234 的寄存器数据",
                              "message:" + Helper::byteArray2Text(hex("01020304")),
                              "finished:2:读取基站 1234 的寄存器数据成功\n"
                                  + Station::displayCache(1024, hex("01020304")).mid(1)}));
        QVERIFY(service->getTask() == nullptr);
    }

    // Cancelling with no task still returns true and emits nothing. Cancelling a running task
    // emits a finish with state 4 and the cancel text.
    void cancel()
    {
        Devices devices;
        ServiceRecorder recorder(service);
        QVERIFY(service->cancelTask());
        QTest::qWait(10);
        QVERIFY(recorder.events.isEmpty());

        service->addTask(new ReadTask(&devices.station));
        QTRY_COMPARE(recorder.events.size(), 1);
        QVERIFY(service->cancelTask());
        QTRY_COMPARE(recorder.events.size(), 2);
        QCOMPARE(recorder.events.last(), QStringLiteral("finished:4:操作取消"));
    }

    // Adding a task while one is running logs the cancel of the old task and the creation of the
    // new one, with consecutive task numbers. The old task is deleted without a finish signal.
    void replacement()
    {
        Devices devices;
        ServiceRecorder recorder(service);
        QPointer<BaseTask> first = new ReadTask(&devices.station);
        service->addTask(first);
        QTRY_COMPARE(serviceLink->sent.size(), 1);
        {
            // The capture is created before clearing the shared lines, and it ends with this
            // block, so only the two lines from this addTask are kept.
            LogCapture capture;
            LogCapture::lines.clear();
            service->addTask(new ReadTask(&devices.dtu));
        }
        QCOMPARE(LogCapture::lines.size(), 2);
        // The number between the first "<" and ">" is read back because the task counter depends
        // on how many tasks earlier slots created.
        const int replaced = LogCapture::lines.at(0).section('<', 1).section('>', 0, 0).toInt();
        QCOMPARE(LogCapture::lines,
                 QStringList({QStringLiteral("取消旧任务<%1>").arg(replaced),
                              QStringLiteral("创建新任务<%1>").arg(replaced + 1)}));
        // QPointer turns null once the replaced task is destroyed, which may happen later through
        // the event loop.
        QTRY_VERIFY(first.isNull());
        QTRY_COMPARE(recorder.events.size(), 2);
        QCOMPARE(recorder.events.at(1), QStringLiteral("started:正在读取透传模块 0A1B2C 的参数"));
        // The replaced task never reports and never sends again.
        QTest::qWait(200);
        QCOMPARE(recorder.events.size(), 2);
        // Two sends in total: one from the first task before replacement and one from the DTU
        // task, with none repeated by the replaced task.
        QCOMPARE(serviceLink->sent.size(), 2);
        QCOMPARE(serviceLink->sent.at(1), hex("ADAD0A1B2CD20005F4 000000001E"));
    }

    // A reply that arrives with no task running is dropped. It is not held for the restart task
    // added later, which stays running.
    void framesBeforeTaskDiscarded()
    {
        Devices devices;
        serviceLink->receive(stationFrame("1234", 0x53, "0002000001"));
        QTest::qWait(20);
        service->addTask(new RestartTask(&devices.station));
        QTRY_COMPARE(serviceLink->sent.size(), 1);
        QTest::qWait(50);
        QVERIFY(service->getTask() != nullptr);
        QCOMPARE(service->getTask()->getState(), int(STATE_RUNNING));
    }

    void taskAddedWhenOneFinishes()
    {
        Devices devices;
        ServiceRecorder recorder(service);
        QObject context;
        bool chained = false;
        connect(service, &ZIVAvovada::taskFinished, &context, [&] {
            // std::exchange returns the old flag and sets it, so only the first finish adds a new
            // task and the chain stops there.
            if (!std::exchange(chained, true))
                service->addTask(new RestartTask(&devices.station));
        });
        service->addTask(new RestartTask(&devices.station));
        QTRY_COMPARE(serviceLink->sent.size(), 1);
        // The station answers twice at once; the second answer came for the
        // ended task and must not end the next one as well.
        const QByteArray answer = stationFrame("1234", 0x53, "0002000001");
        // Both echoes arrive together. The first ends the first task and the second must not
        // complete the task started from the finished handler.
        serviceLink->receive(answer + answer);
        QTRY_COMPARE(serviceLink->sent.size(), 2);
        QCOMPARE(recorder.events.last(), QStringLiteral("started:正在重启基站 1234 "));
        QTest::qWait(20);
        QVERIFY(service->getTask() != nullptr);
        QCOMPARE(service->getTask()->getState(), int(STATE_RUNNING));
    }

    // A progress text set while the task starts is reported in the same
    // turn of the event loop as its start.
    void startMessageInTheSameTurn()
    {
        Devices devices;
        QStringList events;
        QObject context;
        // The queued call is placed when the start is reported. It runs only when control returns
        // to the event loop, so any text emitted before it belongs to the same turn.
        connect(service, &ZIVAvovada::taskStarted, &context, [&] {
            events << QStringLiteral("started");
            QMetaObject::invokeMethod(&context, [&] { events << QStringLiteral("next turn"); },
                                      Qt::QueuedConnection);
        });
        connect(service, &ZIVAvovada::sendMessage, &context,
                [&](BaseTask *, const QString &text) { events << text; });
        service->addTask(new AnnouncingTask(&devices.station));
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events, QStringList({"started", "announced", "next turn"}));
    }

    // Two services, each on a connection of its own, share the default
    // service's registry: each task talks on its service's link only and
    // ends on its replies.
    void servicePerConnection()
    {
        DeviceManager &registry = *service->getDeviceManager();
        Device *station = registry.getStation(QStringLiteral("1234"));
        // Members are destroyed in reverse order, so the recorder goes first, then the service,
        // then the manager it points to.
        struct Connection {
            FakeTransport *link = new FakeTransport;
            KTConnectionManager manager;
            std::unique_ptr<ZIVAvovada> tasks;
            std::unique_ptr<ServiceRecorder> recorder;
        };
        Connection first;
        Connection second;
        for (Connection *c : {&first, &second}) {
            c->manager.setConn(c->link);
            QVERIFY(c->manager.open());
            // Both services are given the singleton's registry, so both restart tasks address the
            // same Station object.
            c->tasks = std::make_unique<ZIVAvovada>(&c->manager, &registry);
            c->recorder = std::make_unique<ServiceRecorder>(c->tasks.get());
            QCOMPARE(c->tasks->getDeviceManager(), &registry);
            c->tasks->addTask(new RestartTask(station));
        }
        QTRY_COMPARE(first.link->sent.size(), 1);
        QTRY_COMPARE(second.link->sent.size(), 1);

        first.link->receive(stationFrame("1234", 0x53, "0002000001"));
        QTRY_COMPARE(first.recorder->events.size(), 2);
        QCOMPARE(first.recorder->events.last(), QStringLiteral("finished:2:基站 1234 重启完成"));
        QCOMPARE(second.recorder->events.size(), 1);
        // Held as a QPointer so the check after the service is destroyed sees whether the task
        // went with it. The recorder must show no finish from that destruction.
        QPointer<BaseTask> running = second.tasks->getTask();
        QCOMPARE(running->getState(), int(STATE_RUNNING));

        // A service that goes away takes its unfinished task with it.
        second.tasks.reset();
        QVERIFY(running.isNull());
        QCOMPARE(second.recorder->events.size(), 1);
        second.manager.close();
        first.manager.close();
    }

    // A read with no reply is sent five times, identically, and then finishes with state 3 and the
    // time-out text.
    void resendAndTimeout()
    {
        TimingsScope quick;
        Devices devices;
        ServiceRecorder recorder(service);
        QSignalSpy finished(service, &ZIVAvovada::taskFinished);
        service->addTask(new ReadTask(&devices.station));
        // A generous limit, because the resend cycle runs in real time, even with the shortened
        // timings.
        QVERIFY(finished.wait(15000));
        QCOMPARE(recorder.events.last(), QStringLiteral("finished:3:回应超时"));
        QCOMPARE(serviceLink->sent,
                 QList<QByteArray>() << hex("ABAB00123452000505 0000000074")
                                     << hex("ABAB00123452000505 0000000074")
                                     << hex("ABAB00123452000505 0000000074")
                                     << hex("ABAB00123452000505 0000000074")
                                     << hex("ABAB00123452000505 0000000074"));
    }

    // Reads the station's parameters from a local peer over a real TCP client, then writes them
    // back with one changed value and checks the written bytes.
    void stationParametersOverTcp()
    {
        const QByteArray block = stationBlock();
        StationPeer peer(block);
        // The fake link is closed before the manager gets the TCP client. cleanup() later closes
        // this client.
        service->getConnectionManager()->close();
        auto *client = new KTTcpClient;
        client->setTargetIp(QStringLiteral("127.0.0.1"));
        client->setTargetPort(peer.port());
        service->getConnectionManager()->setConn(client);
        QVERIFY(service->getConnectionManager()->open());

        Device *station = service->getDeviceManager()->getStation(QStringLiteral("1234"));
        QSignalSpy finished(service, &ZIVAvovada::taskFinished);
        ServiceRecorder recorder(service);
        service->addTask(new ReadTask(station));
        QVERIFY(finished.wait(5000));
        Station reference;
        QByteArray referenceBlock = block;
        QCOMPARE(recorder.events.last(),
                 QStringLiteral("finished:2:读取基站 1234 的参数成功\n")
                     + reference.parseConfig(referenceBlock));

        // Changing the device's port before the write makes the new value easy to find in the
        // written bytes.
        static_cast<Station *>(station)->serverPort = 18001;
        service->addTask(new WriteTask(station));
        QVERIFY(finished.wait(5000));
        QCOMPARE(recorder.events.last(), QStringLiteral("finished:2:写入基站 1234 参数成功"));
        QCOMPARE(peer.writes.size(), 1);
        const QByteArray written = peer.writes.first();
        // The write covers start 0x000C and length 0x0048, which is 72 bytes, so its data is the
        // 5-byte head plus 72 bytes, 77 in all.
        QCOMPARE(written.left(5), hex("00000C0048"));
        QCOMPARE(written.size(), 77);
        // Register 50 holds the port, and the data starts at register 12, so the port sits 38
        // bytes after the head. There it must read 4651, which is 18001.
        QCOMPARE(written.mid(5 + 38, 2), hex("4651"));
    }

    // The row number indexes the list of calls in assertions(), so rows and calls must stay in the
    // same order.
    void assertions_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("file");
        const QString base = QStringLiteral("core/task/basetask.cpp");
        QTest::newRow("no connection manager") << 0 << "connectionManager != nullptr" << base;
        QTest::newRow("no device") << 1 << "device != nullptr" << base;
        QTest::newRow("no function code") << 2 << "funcode != 0" << base;
        QTest::newRow("short deploy id") << 3 << "deployId.length() == 4" << base;
        QTest::newRow("overlong write")
            << 4 << "data.length() == length + 5" << "core/task/writetask.cpp";
        QTest::newRow("node write mode 3") << 5 << "false" << "core/task/writetask.cpp";
        QTest::newRow("station id of 5")
            << 6 << "newId.length() == 4" << "core/task/changeidtask.cpp";
        QTest::newRow("node id of 4")
            << 7 << "newId.length() == 6" << "core/task/changeidtask.cpp";
        QTest::newRow("cache data shorter than range")
            << 8 << "cacheData.length() == length" << "core/task/writecachetask.cpp";
        QTest::newRow("cache read of a dtu") << 9 << "false" << base;
    }

    void assertions()
    {
        QFETCH(int, row);
        QFETCH(QString, expression);
        QFETCH(QString, file);
        // Each call makes one faulty task and starts it, or, for the cache write, only constructs
        // it. Row 0 calls init() without a connection manager, and row 3 gives a deploy id of
        // three characters.
        const QList<std::function<void(Devices &, KTConnectionManager *)>> calls = {
            [](Devices &d, KTConnectionManager *) { ReadTask(&d.station).init(); },
            [](Devices &, KTConnectionManager *m) { start(new ReadTask(nullptr), m); },
            [](Devices &d, KTConnectionManager *m) { start(new BareTask(&d.station, 0), m); },
            [](Devices &d, KTConnectionManager *) { ReadTask(&d.node).setDeployId("123"); },
            [](Devices &d, KTConnectionManager *m) { start(new OverlongWriteTask(&d.dtu), m); },
            [](Devices &d, KTConnectionManager *m) {
                d.node.writeMode = 3;
                start(new WriteTask(&d.node), m);
            },
            [](Devices &d, KTConnectionManager *m) {
                start(new ChangeIDTask(&d.station, "12345"), m);
            },
            [](Devices &d, KTConnectionManager *m) {
                start(new ChangeIDTask(&d.node, "1234"), m);
            },
            [](Devices &d, KTConnectionManager *) { WriteCacheTask(&d.station, 8, 2, hex("01")); },
            [](Devices &d, KTConnectionManager *m) { start(new ReadCacheTask(&d.dtu, 0, 4), m); },
        };
        // The call runs in a child process so that the failed assertion ends the child, not the
        // test run.
        const DeathResult result = runInChild([&] {
            qInstallMessageHandler(nullptr); // the test framework's handler writes to stdout
            Devices devices;
            KTConnectionManager manager;
            calls.at(row)(devices, &manager);
        });
        // The child must have died on the named expression in a source path ending with the given
        // file.
        QVERIFY_DIED_AT(result, expression, file);
    }

private:
    // Sets the manager first, so init() fails on the check under test rather than on a missing
    // manager.
    static void start(BaseTask *task, KTConnectionManager *manager)
    {
        task->setConnectionManager(manager);
        task->init();
    }
};

// No GUI application object is needed; QTEST_GUILESS_MAIN creates a QCoreApplication, which gives
// the event loop used by the waits and queued calls.
QTEST_GUILESS_MAIN(TaskTest)
#include "tst_task.moc"
