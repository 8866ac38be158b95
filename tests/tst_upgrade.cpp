/*
 * Tests the firmware upgrade tasks: UpgradeTask for a DTU, Upgrade2Task for stations and nodes,
 * and UpgradeNotifyTask, mostly driven through a TaskDriver on a FakeTransport. Bench holds one
 * device of each kind plus the driver. Its play method turns a script of "kind:index" steps into
 * device responses, so each transfer row lists what the device says and the packet frames,
 * progress text, state and final content that must follow. wholeImageOverTcp runs a full image
 * through KTTcpClient to a StationPeer that asks for some packets twice. notifyModeByte uses a
 * pseudo-terminal for serial links, and programmingErrors expects assertion failures in a child
 * process.
 */
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <pty.h>
#include <unistd.h>

#include "connection/ktconnectionmanager.h"
#include "connection/ktserialport.h"
#include "connection/kttcpclient.h"
#include "core/common/helper.h"
#include "core/device/devicemanager.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/task/upgrade2task.h"
#include "core/task/upgradenotifytask.h"
#include "core/task/upgradetask.h"
#include "core/task/zivavovada.h"
#include "deathtest.h"
#include "taskdriver.h"

namespace {

// The DTU and the node share one ID, so frames built for either carry the same six hex digits.
const QString DTU_ID = QStringLiteral("0A1B2C");
const QString NODE_ID = QStringLiteral("0A1B2C");
const QString STATION_ID = QStringLiteral("1234");
const QString VERSION = QStringLiteral("0A0B0C");
// Every packet parseFirmware returns has this length, as the parseFirmware test checks.
const int PACKET_SIZE = 128;
// Bounds the waits that end only when a task's own timers run out.
const int PATIENCE_MS = 10000;

// Packet i of a test image is 128 bytes of 0x10 + i.
QList<QByteArray> image(int count)
{
    // Each packet has its own fill byte, so a packet sent in the wrong place fails a comparison;
    // image(3) fills with 0x10, 0x11 and 0x12.
    QList<QByteArray> packets;
    for (int i = 0; i < count; ++i)
        packets.append(QByteArray(PACKET_SIZE, static_cast<char>(0x10 + i)));
    return packets;
}

// Sequence byte, kind, big-endian index: what a device answers.
QByteArray response(int seq, int kind, int index)
{
    // For example, response(5, 1, 0) gives the bytes 05 01 00 00.
    return QByteArray(1, static_cast<char>(seq)) + QByteArray(1, static_cast<char>(kind))
        + Helper::uint2ByteArray(static_cast<unsigned int>(index), 2);
}

// "kind:index" of every packet frame written, in order.
QString packetsSent(const QList<QByteArray> &written)
{
    QStringList packets;
    for (const QByteArray &frame : written) {
        // Byte 0 is the sequence byte, byte 1 the kind and bytes 2 and 3 the index, so a DTU's
        // first packet reads "1:0".
        const QByteArray data = TaskDriver::frameData(frame);
        packets << QStringLiteral("%1:%2").arg(Helper::byteArray2Uint(data.mid(1, 1)))
                       .arg(Helper::byteArray2Uint(data.mid(2, 2)));
    }
    return packets.join(QLatin1Char(' '));
}

// A DTU transfer whose speed figures a test sets.
class TimedUpgrade : public UpgradeTask
{
public:
    using UpgradeTask::UpgradeTask;
    // Overwrites the figures getSpeed reads, so the speed can be checked without real time
    // passing.
    void setProgress(qint64 start, qint64 last, int acks)
    {
        startTime = start;
        lastTime = last;
        ackCount = acks;
    }
};

// One device of each kind under its test ID, and a driver for one task,
// which waits briefly.
struct Bench {
    // Passing nullptr leaves the driver without a transport, which notifyModeByte uses for its
    // "none" row.
    explicit Bench(KTAbstractConnection *transport = new FakeTransport)
        : driver(transport)
    {
        dtu.id = DTU_ID;
        station.id = STATION_ID;
        node.id = NODE_ID;
    }
    // Any type other than DTU or station yields the node.
    Device *device(int type)
    {
        if (type == DEVICE_DTU)
            return &dtu;
        return type == DEVICE_STATION ? static_cast<Device *>(&station) : &node;
    }
    template <typename T>
    T *start(T *task)
    {
        driver.start(task);
        return task;
    }
    // Device responses "kind:index ..." under `code`; "short" stands for a
    // response of three bytes.
    void play(int type, unsigned char code, const QString &script)
    {
        // Sequence bytes count from 1 within each call. A "short" step has no colon, so kind and
        // index read as 0; response gives four bytes, and chop cuts them to three.
        int seq = 0;
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = step.split(QLatin1Char(':'));
            QByteArray data = response(++seq, parts.at(0).toInt(), parts.value(1).toInt());
            if (step == QLatin1String("short"))
                data.chop(1);
            // Each response is delivered as coming from the chosen device under its ID and the
            // given code.
            driver.reply(DeviceType(type), device(type)->id, code, data);
        }
    }

    // Declared before the driver and the devices, so the quick timings are in force before the
    // driver is built and stay in force until everything after them is destroyed.
    TimingsScope quick;
    Dtu dtu;
    Station station;
    Node node;
    TaskDriver driver;
};

// A pseudo-terminal whose far end a KTSerialPort can open.
class Pty
{
public:
    Pty()
    {
        // openpty returns 0 on success and writes the slave's device path into name. On failure
        // path stays empty, which notifyModeByte checks before using it.
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        ::close(master);
        ::close(slave);
    }
    QString path;

private:
    int master = -1;
    int slave = -1;
};

// Plays a station that asks for every packet of an image over TCP and keeps
// what it gets. Some packets are "lost" once: the station asks for them
// again.
class StationPeer : public QObject
{
public:
    StationPeer(int packetCount, QSet<int> lost)
        : packets(packetCount)
        , lost(lost)
    {
        // Port 0 picks a free loopback port, which port() reads back for the client.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Only the latest connection is kept. As soon as the client connects, the peer asks
            // for packet 0 with kind 1.
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, &StationPeer::onReadyRead);
            request(1, 0);
        });
    }
    quint16 port() const { return server.serverPort(); }
    // A packet that was not received stays empty, so a gap shortens the result and fails the size
    // check.
    QByteArray received() const { return packets.toList().join(); }

    QTcpServer server;
    QVector<QByteArray> packets;
    QSet<int> lost;
    QStringList faults;

private:
    // Each request increments seq, and onReadyRead expects the next packet frame to echo it in
    // data byte 0.
    void request(int kind, int index)
    {
        socket->write(FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, 0x5A,
                                                 response(++seq, kind, index)));
    }
    void onReadyRead()
    {
        // A valid packet frame has 136 data bytes: sequence, kind, two index bytes, 128 image
        // bytes, then 0xFF and the three bytes of VERSION. Any other frame is recorded as a fault
        // and skipped.
        for (const FrameStruct &frame : parser.Parse(socket->readAll())) {
            const int index = int(Helper::byteArray2Uint(frame.data.mid(2, 2)));
            if (frame.code != 0x5A || frame.data.size() != 136 || index >= packets.size()
                || frame.data.at(0) != char(seq) || frame.data.mid(132) != QByteArray::fromHex("FF0A0B0C")) {
                faults << Helper::byteArray2Text(frame.frame);
                continue;
            }
            packets[index] = frame.data.mid(4, PACKET_SIZE);
            // remove returns true only on the first arrival of a lost index, so that packet is
            // asked for once more and the second copy moves on. After the last packet, kind 3
            // names the index one past the image.
            if (lost.remove(index))
                request(2, index);
            else if (index + 1 < packets.size())
                request(2, index + 1);
            else
                request(3, index + 1);
        }
    }

    // Host frames to a station carry the header 0xAB 0xAB.
    ProtocolParser parser{DEVICE_NODE};
    QTcpSocket *socket = nullptr;
    int seq = 0;
};

} // namespace

class UpgradeTest : public QObject
{
    Q_OBJECT

private slots:
    void parseFirmware_data();
    void parseFirmware();
    void packetFrames_data();
    void packetFrames();
    void deviceFunctionCodes_data();
    void deviceFunctionCodes();
    void transfer_data();
    void transfer();
    void requestBeyondTheImage_data();
    void requestBeyondTheImage();
    void relayedFinalWait_data();
    void relayedFinalWait();
    void progressMessage();
    void wholeImageOverTcp();
    void notifyModeByte_data();
    void notifyModeByte();
    void notifyFrameAndTexts();
    void programmingErrors_data();
    void programmingErrors();
};

void UpgradeTest::parseFirmware_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("packets");
    QTest::addColumn<int>("fileSize");
    // The packet count is size / 128 rounded down plus one: 127 bytes give 1, 128 give 2, 1000
    // give 8. fileSize is the padded length in KiB rounded down, e.g. 17 × 128 = 2176 bytes give
    // 2.
    QTest::newRow("empty file: one packet of 0xFF") << 0 << 1 << 0;
    QTest::newRow("one byte") << 1 << 1 << 0;
    QTest::newRow("one byte short of a packet") << 127 << 1 << 0;
    QTest::newRow("exactly one packet: a last one of 0xFF follows") << 128 << 2 << 0;
    QTest::newRow("exactly two packets") << 256 << 3 << 0;
    QTest::newRow("1000 bytes") << 1000 << 8 << 1;
    QTest::newRow("exactly 2 KiB") << 2048 << 17 << 2;
}

void UpgradeTest::parseFirmware()
{
    QFETCH(int, size);
    QFETCH(int, packets);
    QFETCH(int, fileSize);
    QByteArray content(size, '\0');
    // A varying byte pattern, so shifted or cut content fails the comparison below.
    for (int i = 0; i < size; ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(content);
    // Seeks back to the start so parseFirmware reads what was just written.
    file.seek(0);

    QList<QByteArray> frames = UpgradeTask::parseFirmware(&file);

    QCOMPARE(frames.size(), packets);
    const QByteArray whole = frames.join();
    QCOMPARE(whole.size(), packets * PACKET_SIZE);
    // The content comes first, unchanged, and every byte after it is 0xFF padding.
    QCOMPARE(whole.left(size), content);
    QCOMPARE(whole.mid(size), QByteArray(whole.size() - size, '\xFF'));
    QCOMPARE(UpgradeTask::getFileSize(frames), fileSize);
    Dtu dtu;
    // The task must derive the same file size and packet count from the packets it is given.
    UpgradeTask task(&dtu, frames, false);
    QCOMPARE(task.getFileSize(), fileSize);
    QCOMPARE(task.getFrameCount(), packets);
}

void UpgradeTest::packetFrames_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("isBoot");
    QTest::addColumn<QString>("deployId");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("initMsg");
    // Four header bytes, then packet 0's 128 bytes: 132 data bytes in all.
    const QByteArray dtuPacket = QByteArray::fromHex("00010000") + image(3).at(0);
    QTest::newRow("DTU, function firmware: 132 data bytes")
        << int(DEVICE_DTU) << false << QString() << QByteArray()
        << TaskDriver::framed("ADAD0A1B2CD6008400", dtuPacket)
        << QStringLiteral("正在向透传模块 0A1B2C 传输功能固件");
    QTest::newRow("DTU, boot firmware")
        << int(DEVICE_DTU) << true << QString() << QByteArray()
        << TaskDriver::framed("ADAD0A1B2CDE008400", dtuPacket)
        << QStringLiteral("正在向透传模块 0A1B2C 传输启动固件");

    // The four bytes of response(5, 1, 0) that the request carries, packet 0, then 0xFF and
    // VERSION's three bytes: 136 in all.
    const QByteArray packet = QByteArray::fromHex("05010000") + image(3).at(0) + QByteArray::fromHex("FF0A0B0C");
    const QByteArray nodeRequest =
        FakeTransport::deviceFrame(DEVICE_NODE, NODE_ID, 0xFA, response(5, 1, 0));
    const QByteArray nodeFrame = TaskDriver::framed("AAAA0A1B2CFA8800", packet);
    QTest::newRow("station: 136 data bytes, the request's sequence byte echoed")
        << int(DEVICE_STATION) << false << QString()
        << FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, 0x5A, response(5, 1, 0))
        << TaskDriver::framed("ABAB0012345A008800", packet)
        << QStringLiteral("正在向基站 1234 传输功能固件");
    QTest::newRow("node: 136 data bytes")
        << int(DEVICE_NODE) << false << QString() << nodeRequest << nodeFrame
        << QStringLiteral("正在向节点 0A1B2C 传输功能固件");
    // The relayed frame's data is sequence byte 5 followed by the node frame without its first two
    // bytes.
    QTest::newRow("node through station 1234")
        << int(DEVICE_NODE) << false << STATION_ID
        << FakeTransport::forwardedFrame(STATION_ID, nodeRequest)
        << TaskDriver::framed("ABAB00123468008F00", QByteArray(1, 5) + nodeFrame.mid(2))
        << QStringLiteral("正在向节点 0A1B2C 传输功能固件（通过基站 1234 转发）");
}

void UpgradeTest::packetFrames()
{
    QFETCH(int, deviceType);
    QFETCH(bool, isBoot);
    QFETCH(QString, deployId);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QFETCH(QString, initMsg);
    Bench bench;
    UpgradeTask *task = deviceType == DEVICE_DTU
        ? new UpgradeTask(bench.device(deviceType), image(3), isBoot)
        : new Upgrade2Task(bench.device(deviceType), image(3), isBoot, VERSION);
    if (!deployId.isEmpty())
        task->setDeployId(deployId);
    bench.start(task);
    QCOMPARE(task->getInitMsg(), initMsg);
    // A DTU gets the first packet at once; the others wait to be asked.
    QCOMPARE(bench.driver.written.size(), deviceType == DEVICE_DTU ? 1 : 0);

    // DTU rows have no request, because their packet went out at start.
    if (!request.isEmpty())
        bench.driver.fake()->receive(request);

    QCOMPARE(bench.driver.written, QList<QByteArray>{expected});
}

void UpgradeTest::deviceFunctionCodes_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("isBoot");
    QTest::addColumn<bool>("nodeFirmware");
    QTest::addColumn<int>("funcode");
    QTest::addColumn<int>("longestDuration");
    QTest::newRow("station, function") << int(DEVICE_STATION) << false << false << 0x5A << 20;
    QTest::newRow("station, boot") << int(DEVICE_STATION) << true << false << 0x5B << 20;
    QTest::newRow("node function firmware to a station") << int(DEVICE_STATION) << false << true << 0x5C << 20;
    QTest::newRow("node boot firmware to a station") << int(DEVICE_STATION) << true << true << 0x5D << 20;
    QTest::newRow("node, function") << int(DEVICE_NODE) << false << false << 0xFA << 999;
    QTest::newRow("node, boot") << int(DEVICE_NODE) << true << false << 0xFB << 999;
}

void UpgradeTest::deviceFunctionCodes()
{
    QFETCH(int, deviceType);
    QFETCH(bool, isBoot);
    QFETCH(bool, nodeFirmware);
    QFETCH(int, funcode);
    QFETCH(int, longestDuration);
    Bench bench;
    // A second TimingsScope, declared after the bench's, sets default TaskTimings, so the checked
    // longest duration is the one of default timings rather than the bench's quick ones.
    const TimingsScope designed{TaskTimings()};
    auto *task = new Upgrade2Task(bench.device(deviceType), image(3), isBoot, VERSION);
    task->setNodeFirmware2station(nodeFirmware);
    bench.start(task);

    QCOMPARE(int(task->getFuncode()), funcode);
    QCOMPARE(task->getLongestDuration(), longestDuration);
}

void UpgradeTest::transfer_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("packets");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("untilTimersEnd");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("endLine");
    const int dtu = DEVICE_DTU;
    const int station = DEVICE_STATION;
    const int done = STATE_DONE;
    const int running = STATE_RUNNING;
    const int timeout = STATE_TIMEOUT;
    const QString complete = QStringLiteral("固件传输完成！");
    const QString unconfirmed = QStringLiteral("固件传输完成，没有结束确认");

    // A DTU acknowledges each packet ("kind:index"); the next goes out at once.
    QTest::newRow("DTU: acks send the next packet, a duplicate is ignored, kind 3 ends it")
        << dtu << 3 << "2:0 2:0 2:1 3:2" << false << "1:0 2:1 3:2" << "3/3/0/" << done << complete;
    // Without kind 3, the task is done once the last packet is acknowledged, and it logs the
    // unconfirmed end line.
    QTest::newRow("DTU: last packet acknowledged without kind 3")
        << dtu << 3 << "2:0 2:1 2:2" << false << "1:0 2:1 3:2" << "3/3/0/" << done << unconfirmed;
    QTest::newRow("DTU: kind 3 for the last packet while an earlier one is in flight")
        << dtu << 3 << "3:2" << false << "1:0" << "1/1/0/" << done << complete;
    // Only packet 0 is in flight, so acknowledgements naming 1 or 9, a short response and kind 3
    // for packet 1 leave the task running after one send.
    QTest::newRow("DTU: acks for other packets and short responses are ignored")
        << dtu << 3 << "2:1 2:9 short 3:1" << false << "1:0" << "1/1/0/" << running << QString();
    // Five sends of packet 0 count as four repeats, giving "1/5/4/".
    QTest::newRow("DTU: no ack, five sends, then time-out")
        << dtu << 3 << "" << true << "1:0 1:0 1:0 1:0 1:0" << "1/5/4/" << timeout << QString();
    QTest::newRow("DTU: silence after the last packet")
        << dtu << 2 << "2:0" << true << "1:0 3:1" << "2/2/0/" << done << unconfirmed;

    // A station asks for packets ("kind:index" of the packet it wants).
    QTest::newRow("station: packets in order, then the whole image")
        << station << 3 << "1:0 2:1 2:2 3:3" << false << "1:0 2:1 3:2" << "4/3/0/" << done << complete;
    // The second progress field counts packet frames written and the third counts repeats, so the
    // repeated 2:1 gives "4/4/1/".
    QTest::newRow("station: a repeated request is answered and counted as a resend")
        << station << 3 << "1:0 2:1 2:1 2:2 3:3" << false << "1:0 2:1 2:1 3:2" << "4/4/1/" << done << complete;
    // After packet 2 goes out as kind 3, a request for packet 1 still gets it, as kind 2, and the
    // task keeps running.
    QTest::newRow("station: an earlier packet asked for after the last one is still sent")
        << station << 3 << "1:0 2:2 2:1 2:2" << false << "1:0 3:2 2:1 3:2" << "3/4/0/" << running << QString();
    QTest::newRow("station: the last packet asked for again is sent again")
        << station << 3 << "1:0 2:1 2:2 2:2" << false << "1:0 2:1 3:2 3:2" << "3/4/1/" << running << QString();
    QTest::newRow("station: short requests are ignored")
        << station << 3 << "short 1:0 short" << false << "1:0" << "1/1/0/" << running << QString();
    // A station that never asks gets nothing, and the progress message stays empty.
    QTest::newRow("station: no first request, nothing on the wire, then time-out")
        << station << 3 << "" << true << "" << "" << timeout << QString();
    QTest::newRow("station: silence between requests")
        << station << 3 << "1:0" << true << "1:0" << "1/1/0/" << timeout << QString();
    QTest::newRow("station: silence after the last packet")
        << station << 2 << "1:0 2:1" << true << "1:0 3:1" << "2/2/0/" << done << unconfirmed;
}

void UpgradeTest::transfer()
{
    QFETCH(int, deviceType);
    QFETCH(int, packets);
    QFETCH(QString, script);
    QFETCH(bool, untilTimersEnd);
    QFETCH(QString, sent);
    QFETCH(QString, progress);
    QFETCH(int, state);
    QFETCH(QString, endLine);
    Bench bench;
    Device *device = bench.device(deviceType);
    UpgradeTask *task = deviceType == DEVICE_DTU
        ? static_cast<UpgradeTask *>(new UpgradeTask(device, image(packets), false))
        : new Upgrade2Task(device, image(packets), false, VERSION);
    bench.start(task);
    // ignoreMessage both expects the end line and keeps it out of the log. Rows that stay running
    // give no end line.
    if (!endLine.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, endLine.toUtf8().constData());

    // The responses carry the task's own function code, so they match whichever code the task
    // picked.
    bench.play(deviceType, task->getFuncode(), script);

    // Rows that wait on timers poll for up to PATIENCE_MS. The other rows must have settled while
    // play delivered the responses.
    if (untilTimersEnd)
        QTRY_COMPARE_WITH_TIMEOUT(task->getState(), state, PATIENCE_MS);
    else
        QCOMPARE(task->getState(), state);
    QCOMPARE(packetsSent(bench.driver.written), sent);
    QVERIFY2(progress.isEmpty() ? task->getMessage().isEmpty() : task->getMessage().startsWith(progress),
             qPrintable(task->getMessage()));
    // A task still running is neither finished nor checked for content.
    if (state == STATE_RUNNING)
        return;
    bench.driver.finish();
    const QString success = QStringLiteral("向%1传输功能固件成功").arg(device->getDesc());
    QCOMPARE(task->getContent(), state == STATE_DONE ? success : QStringLiteral("回应超时"));
}

// A device that asks for a packet the image does not have expects a larger
// image: the transfer cannot succeed and ends at once, whoever is asking.
// The station's acknowledgement of a relayed packet only means that no
// resend is needed; the wait for the node's completion after the last
// packet still ends, acknowledged or not.
void UpgradeTest::relayedFinalWait_data()
{
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("without acknowledgements") << false;
    QTest::newRow("every packet acknowledged by the station") << true;
}

void UpgradeTest::relayedFinalWait()
{
    QFETCH(bool, acknowledged);
    Bench bench;
    auto *task = new Upgrade2Task(&bench.node, image(2), false, VERSION);
    task->setDeployId(STATION_ID);
    bench.start(task);
    const QByteArray stationAck = FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, 0x68, QByteArray(1, '\0'));
    // Packet i is requested with sequence byte and kind both i + 1, so packet 0 goes as kind 1 and
    // packet 1 as kind 2. Each request is wrapped as forwarded by the station.
    for (int index = 0; index < 2; ++index) {
        const QByteArray request = FakeTransport::deviceFrame(DEVICE_NODE, NODE_ID, task->getFuncode(),
                                                              response(index + 1, index + 1, index));
        bench.driver.fake()->receive(FakeTransport::forwardedFrame(STATION_ID, request));
        if (acknowledged)
            bench.driver.fake()->receive(stationAck);
    }
    // Each request got exactly one relayed packet.
    QCOMPARE(bench.driver.written.size(), 2);
    QTest::ignoreMessage(QtInfoMsg, "固件传输完成，没有结束确认");

    QTRY_COMPARE_WITH_TIMEOUT(task->getState(), int(STATE_DONE), PATIENCE_MS);
    // The wait after the last packet ends without writing anything more, whether or not the
    // station acknowledged.
    QCOMPARE(bench.driver.written.size(), 2);
}

void UpgradeTest::requestBeyondTheImage_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("deployId");
    QTest::addColumn<int>("packets");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("requested");
    QTest::newRow("station told a larger size") << int(DEVICE_STATION) << QString() << 3 << "1:0 2:7 2:7" << 8;
    QTest::newRow("image of one packet") << int(DEVICE_STATION) << QString() << 1 << "1:0 2:1" << 2;
    QTest::newRow("node through a station") << int(DEVICE_NODE) << STATION_ID << 2 << "1:0 2:1 2:2" << 3;
}

void UpgradeTest::requestBeyondTheImage()
{
    QFETCH(int, deviceType);
    QFETCH(QString, deployId);
    QFETCH(int, packets);
    QFETCH(QString, script);
    QFETCH(int, requested);
    Bench bench;
    Device *device = bench.device(deviceType);
    auto *task = new Upgrade2Task(device, image(packets), false, VERSION);
    if (!deployId.isEmpty())
        task->setDeployId(deployId);
    bench.start(task);

    int inImage = 0;
    for (const QString &step : script.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QLatin1Char(':'));
        // Counts the requests whose index lies inside the image: "1:0 2:7 2:7" with 3 packets
        // counts one.
        inImage += parts.at(1).toInt() < packets ? 1 : 0;
        // Every request uses sequence byte 5.
        const QByteArray request = FakeTransport::deviceFrame(
            DeviceType(deviceType), device->id, task->getFuncode(), response(5, parts.at(0).toInt(), parts.at(1).toInt()));
        bench.driver.fake()->receive(deployId.isEmpty() ? request : FakeTransport::forwardedFrame(deployId, request));
    }

    // The first request past the image fails the task at once, and later requests send nothing
    // more.
    QCOMPARE(task->getState(), int(STATE_FAILED));
    // Each request for a packet of the image got it; nothing else went out.
    QCOMPARE(bench.driver.written.size(), inImage);
    bench.driver.finish();
    // The text gives the requested packet as index plus one, so index 7 appears as 8.
    QCOMPARE(task->getContent(),
             QStringLiteral("向%1传输功能固件失败：设备需要更大的固件（请求第 %2 包，固件只有 %3 包）")
                 .arg(device->getDesc()).arg(requested).arg(packets));
}

void UpgradeTest::progressMessage()
{
    Bench bench;
    // The DTU task sends packet 0 at start, so the message opens at "1/1/0/0" with zero speed.
    auto *task = bench.start(new TimedUpgrade(&bench.dtu, image(4), false));
    QCOMPARE(task->getMessage(), QStringLiteral("1/1/0/0"));

    task->setProgress(1000, 4000, 7);
    // Speed is acknowledgements per second over lastTime minus startTime: 7 × 1000 / 3000 ≈ 2.333,
    // shown with three decimals.
    QCOMPARE(task->getSpeed(), 7 * 1000.0 / 3000);
    task->makeMessage();
    QCOMPARE(task->getMessage(), QStringLiteral("1/1/0/2.333"));
    task->setProgress(1000, 1000, 7);
    // Zero elapsed time yields speed 0.
    QCOMPARE(task->getSpeed(), 0.0);
}

void UpgradeTest::wholeImageOverTcp()
{
    // 64 KiB plus 77 bytes is 65613 bytes, so parseFirmware yields 513 packets, the last holding
    // 77 bytes before its padding.
    QByteArray firmware(64 * 1024 + 77, '\0');
    // A fixed seed makes the image the same on every run.
    QRandomGenerator random(20240607);
    for (char &byte : firmware)
        byte = static_cast<char>(random.bounded(256));
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(firmware);
    file.seek(0);
    const QList<QByteArray> packets = UpgradeTask::parseFirmware(&file);
    const int last = packets.size() - 1;
    // Packets 3, 200 and the last one, index 512, are each asked for twice.
    StationPeer peer(packets.size(), {3, 200, last});

    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *manager = service->getConnectionManager();
    auto *client = new KTTcpClient;
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(peer.port());
    manager->setConn(client);
    QVERIFY(manager->open());
    int state = -1;
    QString message;
    // The lambdas capture locals by reference, so they are disconnected below before the function
    // returns.
    connect(service, &ZIVAvovada::sendMessage, this,
            [&message](BaseTask *, const QString &text) { message = text; });
    connect(service, &ZIVAvovada::taskFinished, this,
            [&state](BaseTask *task) { state = task->getState(); });
    service->addTask(new Upgrade2Task(service->getDeviceManager()->getStation(STATION_ID),
                                      packets, false, VERSION));

    QTRY_VERIFY_WITH_TIMEOUT(state != -1, 120000);
    // Disconnecting first stops the lambdas from firing during close. Posted DeferredDelete events
    // then run, so pending deleteLater calls finish before the peer goes away.
    disconnect(service, nullptr, this, nullptr);
    manager->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(state, int(STATE_DONE));
    QCOMPARE(peer.faults, QStringList());
    QVERIFY(peer.lost.isEmpty());
    const QByteArray received = peer.received();
    QCOMPARE(received.size(), packets.size() * PACKET_SIZE);
    QVERIFY(received.left(firmware.size()) == firmware);
    QCOMPARE(received.mid(firmware.size()), QByteArray(received.size() - firmware.size(), '\xFF'));
    // The completion names the packet after the last; every packet went
    // out once, plus the three asked for again.
    const QString progress = QStringLiteral("%1/%2/3/").arg(packets.size() + 1).arg(packets.size() + 3);
    // With 513 packets the message must begin with "514/516/3/".
    QVERIFY2(message.startsWith(progress), qPrintable(message));
}

void UpgradeTest::notifyModeByte_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("isBoot");
    QTest::addColumn<bool>("viaStation");
    QTest::addColumn<int>("mode");
    const int station = DEVICE_STATION;
    const int node = DEVICE_NODE;
    QTest::newRow("station over TCP, function") << station << "tcp" << false << false << 0x04;
    QTest::newRow("station over TCP, boot") << station << "tcp" << true << false << 0x08;
    QTest::newRow("station over TCP, boot, for its nodes") << station << "tcp" << true << true << 0x80;
    QTest::newRow("station on a wired port, function") << station << "wired" << false << false << 0x04;
    QTest::newRow("station on a wired port, boot, for its nodes") << station << "wired" << true << true << 0x80;
    QTest::newRow("station on a radio link, function") << station << "radio" << false << false << 0x01;
    QTest::newRow("station on a radio link, boot") << station << "radio" << true << false << 0x02;
    QTest::newRow("station on a radio link, function, for its nodes") << station << "radio" << false << true << 0x10;
    QTest::newRow("station on a radio link, boot, for its nodes") << station << "radio" << true << true << 0x20;
    QTest::newRow("station without a transport") << station << "none" << false << false << 0x04;
    QTest::newRow("node, function") << node << "tcp" << false << false << 0x01;
    QTest::newRow("node, boot: never shifted") << node << "tcp" << true << true << 0x02;
}

void UpgradeTest::notifyModeByte()
{
    QFETCH(int, deviceType);
    QFETCH(QString, link);
    QFETCH(bool, isBoot);
    QFETCH(bool, viaStation);
    QFETCH(int, mode);
    Pty pty;
    KTAbstractConnection *transport = nullptr;
    // "tcp" uses a FakeTransport of TCP client type, "wired" and "radio" use a KTSerialPort on the
    // pty told apart by setIsWired, and "none" leaves the transport null.
    if (link == QLatin1String("tcp")) {
        transport = new FakeTransport(CONNECTION_TCP_CLIENT);
    } else if (link != QLatin1String("none")) {
        QVERIFY(!pty.path.isEmpty());
        auto *serialPort = new KTSerialPort;
        serialPort->setPortName(pty.path);
        serialPort->setIsWired(link == QLatin1String("wired"));
        transport = serialPort;
    }
    Bench bench(transport);
    auto *task = new UpgradeNotifyTask(bench.device(deviceType), isBoot, 0x123456, 0x78);
    task->setUpgradeNodeViaStation(viaStation);
    bench.start(task);
    if (link == QLatin1String("none")) {
        QVERIFY(bench.driver.written.isEmpty());
        return; // nothing goes out; building the notice did not stop the host
    }
    if (deviceType == DEVICE_NODE) // answer mode: the node speaks first
        bench.driver.reply(DEVICE_NODE, NODE_ID, 0x82, QByteArray(1, 7));

    QCOMPARE(bench.driver.written.size(), 1);
    const QByteArray data = TaskDriver::frameData(bench.driver.written.at(0));
    // Data bytes 1 to 4 are the same for every row; byte 5 is the mode under test.
    QCOMPARE(data.mid(1, 4), QByteArray::fromHex("02070005"));
    QCOMPARE(int(static_cast<unsigned char>(data.at(5))), mode);
    // The tail is the low three bytes of the first number, 12 34 56, followed by the second
    // number, 78.
    QCOMPARE(data.mid(6), QByteArray::fromHex("12345678"));
}

void UpgradeTest::notifyFrameAndTexts()
{
    Bench bench;
    // Only the low three bytes of 0x7F123456 and the low byte of 0x1AB reach the frame, as 123456
    // and AB. The mode byte 08 matches the station-over-TCP boot row.
    auto *task = bench.start(new UpgradeNotifyTask(&bench.station, true, 0x7F123456, 0x1AB));

    QCOMPARE(bench.driver.written,
             QList<QByteArray>{TaskDriver::framed("ABAB00123453000A00", QByteArray::fromHex("000207000508123456AB"))});
    QCOMPARE(task->getInitMsg(), QStringLiteral("正在通知升级基站 1234 "));
    // A reply under the same code completes the task while it is being delivered.
    bench.driver.reply(DEVICE_STATION, STATION_ID, 0x53, QByteArray::fromHex("0002070005"));
    QCOMPARE(task->getState(), int(STATE_DONE));
    QCOMPARE(task->getContent(), QStringLiteral("通知升级基站 1234 完成"));
}

void UpgradeTest::programmingErrors_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("file");
    QTest::newRow("DTU upgrade for a station") << "dtu-task-station" << "false" << "core/task/upgradetask.cpp";
    QTest::newRow("DTU upgrade without packets") << "dtu-task-empty" << "!frames.isEmpty()" << "core/task/upgradetask.cpp";
    QTest::newRow("device upgrade for a DTU") << "device-task-dtu" << "false" << "core/task/upgrade2task.cpp";
    QTest::newRow("version of 5 characters") << "device-task-version" << "firmwareVersion.length() == 6" << "core/task/upgrade2task.cpp";
    QTest::newRow("notice to a DTU") << "notify-dtu" << "false" << "core/task/upgradenotifytask.cpp";
}

void UpgradeTest::programmingErrors()
{
    QFETCH(QString, what);
    QFETCH(QString, expression);
    QFETCH(QString, file);
    // runInChild runs the lambda in a child process, so the expected assertion failure ends only
    // the child. The lambda holds its own copy of what.
    const DeathResult result = runInChild([what] {
        Bench bench;
        if (what == QLatin1String("dtu-task-station"))
            bench.start(new UpgradeTask(&bench.station, image(1), false));
        else if (what == QLatin1String("dtu-task-empty"))
            bench.start(new UpgradeTask(&bench.dtu, {}, false));
        else if (what == QLatin1String("device-task-dtu"))
            bench.start(new Upgrade2Task(&bench.dtu, image(1), false, VERSION));
        else if (what == QLatin1String("device-task-version"))
            bench.start(new Upgrade2Task(&bench.station, image(1), false, QStringLiteral("0A0B0")));
        else
            bench.start(new UpgradeNotifyTask(&bench.dtu, false, 0, 0));
    });
    // Passes only if the child died on an assertion of the given expression in the given file.
    QVERIFY_DIED_AT(result, expression, file);
}

QTEST_GUILESS_MAIN(UpgradeTest)
#include "tst_upgrade.moc"
