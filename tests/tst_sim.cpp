/*
 * Runs the device simulator end to end and checks what a host would see. Most tests build a
 * Simulator in-process from the fixture configuration and open it on a localhost TCP or
 * application-server port. HostSocket then writes request bytes and collects the reply, and the
 * test compares those bytes with the simulator's register images, counters and problem list. Other
 * tests reverse the direction with a QTcpServer that the simulator dials, check SimConfig and
 * SimCommandLine error messages directly, or run the built parklink-sim program through QProcess.
 * Each test builds its own Simulator, so no state carries from one test to the next.
 */
#include <QtTest>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include "core/common/helper.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "simcommandline.h"
#include "simfixture.h"
#include "simulator.h"

namespace {

// Upper bound for any single wait on the simulator. The program tests double it for a whole
// child-process run.
const int WAIT_MS = 5000;
// How long a test listens to be sure that nothing more comes.
const int QUIET_MS = 300;

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in the test strings
// only group bytes for the reader and never change the result.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// PARKLINK_BINARY_DIR is joined to the rest of the path by string-literal concatenation at compile
// time, so the path points into the build tree. The program tests check that the file exists
// before starting it.
QString simProgram()
{
    return QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
}

// The fixture's devices, and direct nodes that always listen.
SimConfig fixtureConfig()
{
    // Starts from the shared fixture, so every test sees the same devices.
    SimConfig config = simFixtureConfig();
    config.listenWindowMs = 0;
    // A fixed seed makes the simulator's random choices repeat from run to run.
    config.seed = 1;
    return config;
}

// The host end of a TCP connection to the simulator.
class HostSocket
{
public:
    // Meant to be called once per socket; each call connects another readyRead handler.
    bool connectTo(quint16 port)
    {
        // Every arrival is appended, including unsolicited frames such as heartbeats that come
        // between exchanges. Tests may poll received directly for those.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this]() { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Blocks for at most WAIT_MS and returns whether the connection was made.
        return socket.waitForConnected(WAIT_MS);
    }

    // Sends the bytes and gathers what comes back: `expected` bytes or, for
    // an empty expectation, whatever comes within a quiet spell; a little
    // more is listened for so that surplus frames show.
    QByteArray exchange(const QByteArray &request, int expected)
    {
        // Cleared before the write, so the result holds only bytes that arrived after this
        // request. It also drops anything left over from earlier traffic.
        received.clear();
        socket.write(request);
        QElapsedTimer clock;
        clock.start();
        // qWait runs the event loop, which lets the readyRead handler fill received. With expected
        // 27, the loop polls every 10 ms until 27 bytes are in or 5000 ms pass. With expected 0,
        // qMax makes the target one byte and the limit QUIET_MS, so the loop ends at the first
        // byte or after 300 ms.
        while (received.size() < qMax(expected, 1) && clock.elapsed() < (expected > 0 ? WAIT_MS : QUIET_MS))
            QTest::qWait(10);
        // Once the expected count is met, 50 ms more lets surplus frames land so the caller's
        // comparison sees them. An empty expectation has already spent its quiet spell in the
        // loop.
        QTest::qWait(expected > 0 ? 50 : 0);
        return received;
    }

    // Public so that tests can read received directly and connect their own handlers to the
    // socket's signals.
    QTcpSocket socket;
    QByteArray received;
};

// A firmware packet frame for station 1234 under `code`, as a host sends it.
QByteArray packetFrame(unsigned char code, unsigned char seq, int index, int count, const QByteArray &image)
{
    // Each packet takes 128 image bytes starting at index * 128, padded with 0xFF up to 128. For a
    // 300-byte image, index 2 takes bytes 256 to 299 (44 bytes) plus 84 bytes of 0xFF.
    QByteArray packet = image.mid(index * 128, 128);
    packet.append(QByteArray(128 - packet.size(), char(0xFF)));
    // The first packet is kind 1, the last kind 3 and any between kind 2: with count 3, indexes 0,
    // 1 and 2 give 1, 2 and 3. With count 1 the first test wins, so index 0 gives 1.
    const unsigned char kind = index == 0 ? 1 : index == count - 1 ? 3 : 2;
    // Layout: sequence byte, kind, index as a big-endian 16-bit number, the 128 packet bytes, then
    // 0xFF and a fixed three-byte tail.
    QByteArray data = QByteArray(1, char(seq)) + char(kind) + char(index >> 8) + char(index & 0xFF)
        + packet + char(0xFF) + hex("020304");
    // The header and check bytes are left to the library's builder, so the packet is framed the
    // same way the library frames any other station frame.
    FrameStruct frame;
    frame.type = DEVICE_STATION;
    frame.id = QStringLiteral("1234");
    frame.code = code;
    frame.data = data;
    return ProtocolParser::buildFrame(frame);
}

} // namespace

// Each slot ending in _data supplies rows to the slot of the same name, which reads them with
// QFETCH.
class TestSim : public QObject
{
    Q_OBJECT
private slots:
    void conversation_data();
    void conversation();
    void defaultImagesDecodeToDefaults();
    void directNodeHearsOnlyAfterItTransmits();
    void stationReportsAndChecksAnswers_data();
    void stationReportsAndChecksAnswers();
    void dialsAgainUntilTheHostListens();
    void faults_data();
    void faults();
    void firmwareTransferDrivenByTheDevice();
    void frequencyScanAndParkCorrection();
    void nodeKeepsItsPcbVersion();
    void badConfiguration_data();
    void badConfiguration();
    void jsonConfiguration();
    void portInUse();
    void program_data();
    void program();
    void unwritableOutput_data();
    void unwritableOutput();
};

// Frames in, frames out, byte for byte, over a real TCP connection.
void TestSim::conversation_data()
{
    // appServer picks the application-server listener instead of the plain TCP one. An empty reply
    // means nothing may come back.
    QTest::addColumn<bool>("appServer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // A request may chain several frames in one write. The reply lists every frame expected back,
    // in order, so a missing, reordered or surplus frame fails the byte comparison.
    QTest::newRow("station restart") << false
        << hex("ABAB0012345300067100020000 0101")
        << hex("AAAA00123453000573000200 0001");
    QTest::newRow("write then read the network sleep") << false
        << hex("ABAB001234530007 5B00020400 02012C ABAB00123452000575 0002040002")
        << hex("AAAA00123453000574 0002040002 AAAA0012345200075A 0002040002012C");
    QTest::newRow("write outside the writable ranges gets no answer") << false
        << hex("ABAB00123453000617 0000640001 01 ABAB00123452000575 0002040002")
        << hex("AAAA00123452000777 00020400020000");
    QTest::newRow("change ID: the answer comes from the new ID") << false
        << hex("ABAB00123453000859 0000090003005678 ABAB00123452000575 0002040002"
               "ABAB0056785200057D 0002040002")
        << hex("AAAA00567853000572 0000090003 AAAA0056785200077F 00020400020000");
    QTest::newRow("ID scan: every station answers") << false
        << hex("ABAB0000005200055B 000000000C")
        << hex("AAAA0012345200117B 000000000C 000102100000123401001234"
               "AAAA0043215200113F 000000000C 000102100000432101004321");
    QTest::newRow("node list: restart and read") << false
        << hex("ABAB0012345300087D 0003000003000000 ABAB00123452000566 0003000014")
        << hex("AAAA00123453000570 0003000003"
               "AAAA001234520019D2 0003000014 0A1B2C07000000 0669CC 0000 FF A5 010245 00 012C"
               "AAAA0012345200197A 0003000014 0000000000000000000000000000000000000000");
    QTest::newRow("node list: add") << false
        << hex("ABAB00123453000957 00030000040D0E0F20 ABAB0012345300087D 0003000003000000"
               "ABAB00123452000566 0003000014")
        << hex("AAAA00123453000577 0003000004 AAAA00123453000570 0003000003"
               "AAAA001234520019D2 0003000014 0A1B2C07000000 0669CC 0000 FF A5 010245 00 012C"
               "AAAA00123452001976 0003000014 0D0E0F0000000000000000000000000000000000"
               "AAAA0012345200197A 0003000014 0000000000000000000000000000000000000000");
    QTest::newRow("node list: delete") << false
        << hex("ABAB00123453000956 00030000040A1B2C10 ABAB0012345300087D 0003000003000000"
               "ABAB00123452000566 0003000014")
        << hex("AAAA00123453000577 0003000004 AAAA00123453000570 0003000003"
               "AAAA0012345200197A 0003000014 0000000000000000000000000000000000000000");
    QTest::newRow("node list: clear login and upgrade states") << false
        << hex("ABAB0012345300094F 00030000040A1B2C09 ABAB0012345300087D 0003000003000000"
               "ABAB00123452000566 0003000014")
        << hex("AAAA00123453000577 0003000004 AAAA00123453000570 0003000003"
               "AAAA001234520019D3 0003000014 0A1B2C06000000 0669CC 0000 FF A5 010245 00 012C"
               "AAAA0012345200197A 0003000014 0000000000000000000000000000000000000000");
    QTest::newRow("relay: acknowledged, delivered, answer forwarded") << false
        << hex("ABAB001234680 00C42 00 0A1B2CF205CC 0000050003")
        << hex("AAAA0012346800014F 00"
               "AAAA001234600013F1 01A5000000 0A1B2CF208FC 0000050003 0A1B2C");
    QTest::newRow("direct node") << false
        << hex("AAAA0D0E0FF205FC 0100050003")
        << hex("ABAB0D0E0FF208FD 0100050003 0D0E0F");
    QTest::newRow("DTU state") << false
        << hex("ADAD112233DA0002D9 0001")
        << hex("ACAC112233DA0006DD 000103030303");
    QTest::newRow("DTU restart") << false
        << hex("ADAD112233D40002D7 0001")
        << hex("ACAC112233D40002D7 0001");
    QTest::newRow("application server: subscribe, forward, raw answer") << true
        << hex("AAAA001234FF000127 FF AAAA001234FD000CA2 00123452000500 0002040002")
        << hex("AAAA00123452000777 00020400020000");
    // With an empty reply, exchange listens for QUIET_MS, and the row passes only if nothing
    // arrives in that time.
    QTest::newRow("application server: no answer for a station not subscribed") << true
        << hex("AAAA001234FD000CA2 00123452000500 0002040002")
        << QByteArray();
}

void TestSim::conversation()
{
    QFETCH(bool, appServer);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    Simulator sim(fixtureConfig());
    // Port 0 lets the system pick a free port; the port actually bound is read back through
    // tcpPort() or appServerPort(). On failure, errorString() becomes the message.
    QVERIFY2(appServer ? sim.listenAppServer(0) : sim.listenTcp(0), qPrintable(sim.errorString()));
    HostSocket host;
    QVERIFY(host.connectTo(appServer ? sim.appServerPort() : sim.tcpPort()));
    // Comparing space-separated hex makes a failure print byte by byte, so the two sides can be
    // read against each other.
    QCOMPARE(host.exchange(request, reply.size()).toHex(' '), reply.toHex(' '));
}

// The register images read back through the library's own decoders give
// the library's defaults, so a host sees a factory-fresh device.
void TestSim::defaultImagesDecodeToDefaults()
{
    Simulator sim(fixtureConfig());

    // The bytes are taken straight from the simulator's register image, with no connection, and
    // decoded by the library's own parser.
    QByteArray stationBlock = sim.registers(DEVICE_STATION, QStringLiteral("1234")).left(116);
    Station read;
    // A default-constructed Station supplies the default each decoded field is compared with.
    const Station fresh;
    read.parseConfig(stationBlock);
    // The identity fields and versions come from the fixture, not from the defaults, so they are
    // compared with fixed values.
    QCOMPARE(read.id, QStringLiteral("1234"));
    QCOMPARE(read.serialNumber, QStringLiteral("1234"));
    QCOMPARE(read.appVersion, QStringLiteral("010210"));
    QCOMPARE(read.bootVersion, QStringLiteral("010000"));
    QCOMPARE(read.workMode, fresh.workMode);
    QCOMPARE(read.netMode, fresh.netMode);
    QCOMPARE(read.frequency0, fresh.frequency0);
    QCOMPARE(read.airRate0, fresh.airRate0);
    QCOMPARE(read.frequency1, fresh.frequency1);
    QCOMPARE(read.airRate1, fresh.airRate1);
    QCOMPARE(read.serverIp, fresh.serverIp);
    QCOMPARE(read.serverPort, fresh.serverPort);
    QCOMPARE(read.stationIp, fresh.stationIp);
    QCOMPARE(read.stationPort, fresh.stationPort);
    QCOMPARE(read.gateway, fresh.gateway);
    QCOMPARE(read.subnetMask, fresh.subnetMask);
    QCOMPARE(read.nodeLostMinutes, fresh.nodeLostMinutes);
    QCOMPARE(read.reportMinutes, fresh.reportMinutes);
    QCOMPARE(read.heartbeat, fresh.heartbeat);
    QCOMPARE(read.maxSleepHours, fresh.maxSleepHours);
    QCOMPARE(read.baudRate485, fresh.baudRate485);
    QCOMPARE(read.stopBits485, fresh.stopBits485);
    QCOMPARE(read.parity485, fresh.parity485);
    QCOMPARE(read.dataBits485, fresh.dataBits485);
    // Writing the block back changes nothing of what was read.
    QCOMPARE(read.buildConfigCmd().toHex(), stationBlock.mid(12, 72).toHex());

    // A second block of the same image goes through parseApn. Building it back must give the same
    // 76 bytes.
    const QByteArray stationImage = sim.registers(DEVICE_STATION, QStringLiteral("1234"));
    read.parseApn(stationImage.mid(180, 76));
    QCOMPARE(read.subStationIdList.join(QLatin1Char(',')), QStringLiteral("0000,0000,0000,0000,0000,0000"));
    QCOMPARE(read.apnEnable, false);
    QCOMPARE(read.buildApnCmd().toHex(), stationImage.mid(180, 76).toHex());
    // parseStatus returns readable text; the test checks for one phrase in it rather than the
    // whole text.
    QByteArray status = stationImage.mid(1024, 60);
    QVERIFY(read.parseStatus(status).contains(QStringLiteral("服务器在线")));

    // The node's block is checked the same way as the station's: decoded fields against a default
    // Node, then the built block against the image.
    QByteArray nodeBlock = sim.registers(DEVICE_NODE, QStringLiteral("0A1B2C")).left(116);
    Node node;
    const Node freshNode;
    node.parseConfig(nodeBlock);
    QCOMPARE(node.id, QStringLiteral("0A1B2C"));
    QCOMPARE(node.stationId, QStringLiteral("1234"));
    QCOMPARE(node.frequency, freshNode.frequency);
    QCOMPARE(node.airRate, freshNode.airRate);
    QCOMPARE(node.heartbeat, freshNode.heartbeat);
    QCOMPARE(node.channel, freshNode.channel);
    QCOMPARE(node.workType, freshNode.workType);
    node.writeMode = 2;
    QByteArray writable = nodeBlock.mid(8, 77);
    writable[0] = 0; // the PCB version is written as 0
    QCOMPARE(node.buildConfigCmd().toHex(), writable.toHex());
    // The status comes from the direct node 0D0E0F, at the same offset used for the station's
    // status, and its voltage must decode to exactly 3.6.
    QByteArray nodeStatus = sim.registers(DEVICE_NODE, QStringLiteral("0D0E0F")).mid(1024, 42);
    node.parseStatus(nodeStatus);
    QCOMPARE(node.voltage, 3.6);

    // A DTU's configuration block is 30 bytes here, and parseConfig returns its description as
    // text.
    QByteArray dtuBlock = sim.registers(DEVICE_DTU, QStringLiteral("112233")).left(30);
    Dtu dtu;
    QCOMPARE(dtu.parseConfig(dtuBlock),
             QStringLiteral("透传模块ID：0x112233\n序列号：0x112233\n固件版本号：0x010010"));
    // The decoded DTU must build the same writable block as a fresh Dtu, so what was read back
    // holds the defaults.
    QCOMPARE(dtu.buildConfigCmd().toHex(), Dtu().buildConfigCmd().toHex());
}

// Answer mode from the node's side: it hears the host only for a moment
// after each of its own transmissions.
void TestSim::directNodeHearsOnlyAfterItTransmits()
{
    SimConfig config = fixtureConfig();
    // The listen window is raised from the fixture's zero, so the node hears the host only within
    // 2000 ms after each of its own transmissions. devices[3] is the direct node 0D0E0F, reached
    // by index, so reordering the fixture breaks this test. A 400 ms heartbeat keeps reopening the
    // window.
    config.listenWindowMs = 2000;
    config.devices[3].heartbeatMs = 400;
    Simulator sim(config);
    QVERIFY(sim.listenTcp(0));
    HostSocket host;
    QVERIFY(host.connectTo(sim.tcpPort()));

    const QByteArray heartbeat = hex("ABAB0D0E0FA20B01 0124 00FF00 0070FFC00130");
    // The request waits for the node's first heartbeat, so it arrives inside the window that
    // heartbeat opened.
    QTRY_VERIFY_WITH_TIMEOUT(host.received.startsWith(heartbeat), WAIT_MS);
    const QByteArray answer = hex("ABAB0D0E0FF208FD 0100050003 0D0E0F");
    // exchange clears received before writing, so the following check looks only at bytes after
    // the request. QTRY keeps looking in case the answer lands after exchange returned.
    host.exchange(hex("AAAA0D0E0FF205FC 0100050003"), answer.size());
    QTRY_VERIFY_WITH_TIMEOUT(host.received.contains(answer), WAIT_MS);

    // A node with no heartbeat never transmits, so it never opens a window. The same request sent
    // to a second simulator, still with a 2000 ms window, gets nothing within QUIET_MS.
    config.devices[3].heartbeatMs = 0;
    Simulator asleep(config);
    QVERIFY(asleep.listenTcp(0));
    HostSocket second;
    QVERIFY(second.connectTo(asleep.tcpPort()));
    QCOMPARE(second.exchange(hex("AAAA0D0E0FF205FC 0100050003"), 0), QByteArray());
}

// Stations dial the host's TCP server, register at once, then report; the
// host must answer each report as the library's automatic answers do.
void TestSim::stationReportsAndChecksAnswers_data()
{
    // answers chooses how the host server below replies. problem is text that must appear in
    // sim.problems(), and empty means no problem may be reported.
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("problem");

    QTest::newRow("right answers") << "right" << QString();
    QTest::newRow("no answers") << "none" << "no answer to 0x10";
    QTest::newRow("time answer without the time") << "short time" << "wrong answer to 0x11";
    QTest::newRow("wrong sequence byte") << "wrong seq" << "sequence byte";
}

void TestSim::stationReportsAndChecksAnswers()
{
    QFETCH(QString, answers);
    QFETCH(QString, problem);

    QTcpServer hostServer;
    QVERIFY(hostServer.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> stations;
    QList<QByteArray> registrations;
    QSet<unsigned char> answeredCodes;
    int answered = 0;
    // One parser, captured by reference, reads what every station socket sends.
    ProtocolParser parser(DEVICE_STATION);
    // Each station that dials in adds a socket. The handlers capture the test's locals by
    // reference, which works because QTRY keeps the event loop running inside this function.
    connect(&hostServer, &QTcpServer::newConnection, [&]() {
        QTcpSocket *socket = hostServer.nextPendingConnection();
        stations.append(socket);
        connect(socket, &QTcpSocket::readyRead, [&, socket]() {
            // frame is a copy, so the wrong-answer variants can change its data before building
            // the reply.
            for (FrameStruct frame : parser.Parse(socket->readAll())) {
                if (frame.code == 0x10)
                    registrations.append(frame.frame);
                // In the none mode frames are still parsed and registrations still counted, but
                // nothing is written back.
                if (answers == QLatin1String("none"))
                    continue;
                // Only the time request (code 0x11) is cut to its first data byte, and it is sent
                // through buildFrame as it stands instead of Station::reply.
                if (answers == QLatin1String("short time") && frame.code == 0x11)
                    frame.data = frame.data.left(1);
                else if (answers == QLatin1String("wrong seq"))
                    frame.data = QByteArray(1, char(frame.data.at(0) + 1));
                socket->write(answers == QLatin1String("short time") && frame.code == 0x11
                                  ? ProtocolParser::buildFrame(frame) : Station::reply(frame));
                // answeredCodes holds distinct codes answered; answered counts every frame
                // answered, including repeats.
                answeredCodes.insert(frame.code);
                ++answered;
            }
        });
    });

    SimConfig config = fixtureConfig();
    // A 100 ms report period makes the reports come soon enough to be checked within WAIT_MS.
    config.reportPeriodMs = 100;
    // A missing answer is found when its time is up; an answer that comes,
    // however late, is judged as it arrives.
    config.answerTimeoutMs = answers == QLatin1String("none") ? 200 : 600000;
    // connectTcp makes every station open its own connection, so two sockets and two registrations
    // are expected.
    Simulator sim(config);
    QVERIFY(sim.connectTcp(QStringLiteral("127.0.0.1"), hostServer.serverPort()));
    QTRY_COMPARE_WITH_TIMEOUT(stations.size(), 2, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(registrations.size(), 2, WAIT_MS);
    // The registration of station 1234 must match byte for byte.
    QVERIFY(registrations.contains(hex("AAAA0012341000092D 0100000000 00010210")));

    if (problem.isEmpty()) {
        // Registration, heartbeat and time request answered, and every
        // answer sent so far taken in by the stations.
        QTRY_COMPARE_WITH_TIMEOUT(answeredCodes.size(), 3, WAIT_MS);
        // answered is read after the three codes have been answered. framesIn reaching at least
        // that number shows the stations took in every answer sent up to that point.
        const int sent = answered;
        QTRY_VERIFY_WITH_TIMEOUT(sim.counters().framesIn >= sent, WAIT_MS);
        QCOMPARE(sim.problems(), QStringList());
    } else {
        // The expected text only has to appear somewhere in the joined problem lines; the failure
        // message shows all of them.
        QTRY_VERIFY2_WITH_TIMEOUT(sim.problems().join('\n').contains(problem), qPrintable(sim.problems().join('\n')),
                                  WAIT_MS);
    }
}

void TestSim::dialsAgainUntilTheHostListens()
{
    quint16 port = 0;
    {
        // The probe listens and then closes at the end of the block, leaving a port number that
        // was free a moment ago and now has no listener, so the station's first attempts are
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    SimConfig config = fixtureConfig();
    // logLine is collected so the refusal messages can be counted.
    config.verbosity = 1;
    // With a 100 ms redial, the 300 ms wait below allows about three attempts. A single matching
    // line therefore shows the cause is logged once, not once per attempt.
    config.reconnectMs = 100;
    Simulator sim(config);
    QStringList lines;
    connect(&sim, &Simulator::logLine, this, [&lines](const QString &line) { lines << line; });
    QVERIFY(sim.connectTcp(QStringLiteral("127.0.0.1"), port));
    QTest::qWait(300);
    // The station says why it cannot reach the host at the default
    // verbosity, once for the cause rather than at every attempt.
    const QString refused = QStringLiteral("station 1234 to 127.0.0.1:%1 cannot connect").arg(port);
    // filter matches on substrings, so the cause text that follows "cannot connect" in the line
    // does not matter.
    QCOMPARE(lines.filter(refused).size(), 1);

    QTcpServer late;
    // Listening on the same port later stands for a host that comes up after the station started
    // dialling.
    QVERIFY(late.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(late.hasPendingConnections(), WAIT_MS);
    QTcpSocket *station = late.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(station->bytesAvailable() > 0, WAIT_MS);
    // A redial starts with code 0x10, the same code counted as a registration in
    // stationReportsAndChecksAnswers.
    QCOMPARE(ProtocolParser(DEVICE_STATION).Parse(station->readAll()).value(0).code, (unsigned char)0x10);
}

void TestSim::faults_data()
{
    // drop and corrupt are rates from 0 to 1, delay is in milliseconds, and outcome is one of
    // nothing, corrupted or intact.
    QTest::addColumn<double>("drop");
    QTest::addColumn<double>("corrupt");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("drop every frame") << 1.0 << 0.0 << 0 << false << "nothing";
    QTest::newRow("corrupt every frame") << 0.0 << 1.0 << 0 << false << "corrupted";
    QTest::newRow("delay") << 0.0 << 0.0 << 200 << false << "intact";
    QTest::newRow("split") << 0.0 << 0.0 << 0 << true << "intact";
    QTest::newRow("split and delay") << 0.0 << 0.0 << 100 << true << "intact";
}

void TestSim::faults()
{
    QFETCH(double, drop);
    QFETCH(double, corrupt);
    QFETCH(int, delay);
    QFETCH(bool, split);
    QFETCH(QString, outcome);

    // Rates of exactly 1.0 or 0.0 affect every frame or none, so the outcome does not depend on
    // the seed.
    SimConfig config = fixtureConfig();
    config.dropRate = drop;
    config.corruptRate = corrupt;
    config.delayMs = delay;
    config.split = split;
    Simulator sim(config);
    QVERIFY(sim.listenTcp(0));
    HostSocket host;
    QVERIFY(host.connectTo(sim.tcpPort()));

    int reads = 0;
    // Counts readyRead signals next to HostSocket's own handler. An answer split in pieces
    // normally arrives in more than one read.
    connect(&host.socket, &QTcpSocket::readyRead, [&reads]() { ++reads; });
    // Two reads of 200 registers: long answers, so that a split shows.
    const QByteArray twoReads = hex("ABAB001234520005B9 00000000C8 ABAB001234520005B9 00000000C8");
    // The expected answer is built from the station's first 200 registers. Byte 8 is still zero
    // when Helper::xorCheck runs over the whole frame, and the result is then written into byte 8.
    QByteArray answer = hex("AAAA0012345200CD00 00000000C8") + sim.registers(DEVICE_STATION, QStringLiteral("1234")).left(200);
    answer[8] = char(Helper::xorCheck(answer));
    // For dropped frames, exchange listens for QUIET_MS. Otherwise it waits for both answers, byte
    // for byte.
    const QByteArray got = host.exchange(twoReads, outcome == QLatin1String("nothing") ? 0 : 2 * answer.size());
    if (outcome == QLatin1String("nothing")) {
        QCOMPARE(got, QByteArray());
        // Both answers count as dropped.
        QCOMPARE(sim.counters().dropped, 2);
    } else if (outcome == QLatin1String("corrupted")) {
        QCOMPARE(got.size(), 2 * answer.size());
        // A corrupted answer keeps its length but differs, and the parser finds no valid frame
        // anywhere in it.
        QVERIFY(got != answer + answer);
        QCOMPARE(ProtocolParser(DEVICE_STATION).Parse(got).size(), 0);
        QCOMPARE(sim.counters().corrupted, 2);
    } else {
        QCOMPARE(got.toHex(), (answer + answer).toHex());
        if (split)
            QVERIFY(reads > 1);
    }
    // framesOut is 2 in every row, with dropped and corrupted answers included.
    QCOMPARE(sim.counters().framesOut, 2);
}

// After an upgrade notice the station asks for packet after packet, asks
// again for a skipped one, keeps the image and shows it in its registers.
void TestSim::firmwareTransferDrivenByTheDevice()
{
    SimConfig config = fixtureConfig();
    // The 400 ms retry is what makes the final wait see new requests.
    config.upgradeRetryMs = 400;
    Simulator sim(config);
    QVERIFY(sim.listenTcp(0));
    HostSocket host;
    QVERIFY(host.connectTo(sim.tcpPort()));
    ProtocolParser parser(DEVICE_STATION);

    // Bytes follow i * 7 + 1, wrapping modulo 256 through the char conversion. count is 300 / 128
    // + 1 = 3 packets: 128, 128 and 44 image bytes.
    QByteArray image(300, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + 1);
    const int count = image.size() / 128 + 1;

    // Notice: function firmware over the network (mode 4), upgrade frequency.
    host.exchange(hex("ABAB001234530 00AD9 0002070005 04 0669CC 01"), 14 + 13);
    // The notice gets two frames back. The second carries code 0x5A, the code the packets are then
    // sent under.
    QList<FrameStruct> frames = parser.Parse(host.received);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(1).code, (unsigned char)0x5A);
    QCOMPARE(frames.at(1).data.mid(1).toHex(), QByteArray("010000"));

    // Packet 2 before packet 1: the station asks for 1 again.
    host.exchange(packetFrame(0x5A, 0, 0, count, image), 13);
    // Packet 0 is answered and then packet 2 is sent. Since exchange clears received, the parse
    // sees only the answer to packet 2, which asks for packet 1 again instead of moving on.
    host.exchange(packetFrame(0x5A, 0, 2, count, image), 13);
    frames = parser.Parse(host.received);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).data.mid(1).toHex(), QByteArray("020001"));
    // Packet 1 then packet 2 in order; the answer to packet 2 asks for the next packet.
    host.exchange(packetFrame(0x5A, 0, 1, count, image), 13);
    host.exchange(packetFrame(0x5A, 0, 2, count, image), 13);
    frames = parser.Parse(host.received);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).data.mid(1).toHex(), QByteArray("030002"));

    // The stored firmware is exactly the 300 bytes sent, without the 0xFF padding of the last
    // packet.
    QCOMPARE(sim.firmware(DEVICE_STATION, QStringLiteral("1234")).toHex(), image.toHex());
    // The six registers end with the same three bytes that follow 0xFF in every packet.
    QCOMPARE(sim.registers(DEVICE_STATION, QStringLiteral("1234")).mid(122, 6).toHex(), QByteArray("800100020304"));
    // These five registers hold the notice's data after its first five bytes.
    QCOMPARE(sim.registers(DEVICE_STATION, QStringLiteral("1234")).mid(519, 5).toHex(), QByteArray("040669cc01"));

    // Unanswered, the station keeps asking for the next packet of a new transfer.
    host.exchange(hex("ABAB001234530 00AD9 0002070005 04 0669CC 01"), 27);
    // Cleared after the new notice's answers, so any frame seen now is a repeated request sent by
    // the station on its own.
    host.received.clear();
    QTRY_VERIFY_WITH_TIMEOUT(parser.Parse(host.received).size() >= 1, WAIT_MS);
}

void TestSim::frequencyScanAndParkCorrection()
{
    Simulator sim(fixtureConfig());
    QVERIFY(sim.listenTcp(0));
    HostSocket host;
    QVERIFY(host.connectTo(sim.tcpPort()));
    // The register starts at zero, so the bit checked next can only have been set by the request.
    QCOMPARE(sim.registers(DEVICE_STATION, QStringLiteral("1234")).at(1038), char(0));

    // After the request, bit 0 of the same register is set, and the decoded status shows the text
    // checked next.
    host.exchange(hex("ABAB00123453000670 0002010001 01"), 14);
    QCOMPARE(sim.registers(DEVICE_STATION, QStringLiteral("1234")).at(1038) & 1, 1);
    QByteArray status = sim.registers(DEVICE_STATION, QStringLiteral("1234")).mid(1024, 60);
    QVERIFY(Station().parseStatus(status).contains(QStringLiteral("422300")));

    // A car on the direct node, then the host says the space is free.
    SimConfig config = fixtureConfig();
    // Presets go into the configuration before the Simulator is built, which applies them to the
    // device's initial image.
    config.devices[3].registers.insert(1028, hex("11"));
    Simulator parked(config);
    QVERIFY(parked.listenTcp(0));
    HostSocket second;
    QVERIFY(second.connectTo(parked.tcpPort()));
    second.exchange(hex("AAAA0D0E0FF306F9 0002010001 02"), 13);
    // framesIn counts the single request, so the register change comes from it alone.
    QCOMPARE(parked.counters().framesIn, 1);
    QCOMPARE(parked.registers(DEVICE_NODE, QStringLiteral("0D0E0F")).at(1028), char(0));
}

// A parameter write carries 0 where the PCB version sits; a node keeps
// that factory byte as hardware does, and takes the rest of the write.
void TestSim::nodeKeepsItsPcbVersion()
{
    Simulator sim(fixtureConfig());
    QVERIFY(sim.listenTcp(0));
    HostSocket host;
    QVERIFY(host.connectTo(sim.tcpPort()));
    const QByteArray before = sim.registers(DEVICE_NODE, QStringLiteral("0D0E0F"));
    // 22 bytes from offset 8 are written back with their first four replaced, so the rest of the
    // write equals what is already there.
    QByteArray written = before.mid(8, 22);
    written.replace(0, 4, hex("00 00 4321"));
    FrameStruct frame;
    frame.type = DEVICE_NODE;
    frame.id = QStringLiteral("0D0E0F");
    frame.code = 0xF3;
    frame.data = hex("01 0008 0016") + written;

    // Only the presence of an answer is checked here; the register image shows the effect.
    QVERIFY(!host.exchange(ProtocolParser::buildFrame(frame), 13).isEmpty());

    const QByteArray after = sim.registers(DEVICE_NODE, QStringLiteral("0D0E0F"));
    // Worked through: the write sent 00 00 43 21. The first byte stays at the factory 02, and the
    // next three take the written values.
    QCOMPARE(after.mid(8, 4).toHex(' '), QByteArray("02 00 43 21"));
}

void TestSim::badConfiguration_data()
{
    // message only has to be a substring of the parser's message.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString tcp = QStringLiteral("--tcp-listen=0");
    QTest::newRow("station ID too long") << QStringList{"--station", "12345", tcp} << "bad station ID \"12345\"";
    QTest::newRow("node ID not hex") << QStringList{"--node", "0A1B2G", tcp} << "bad node ID \"0A1B2G\"";
    QTest::newRow("relay station ID short") << QStringList{"--station", "1234", "--node", "0A1B2C@123", tcp}
                                           << "bad station ID \"123\"";
    QTest::newRow("node behind an unknown station") << QStringList{"--node", "0A1B2C@1234", tcp}
                                                    << "not configured";
    QTest::newRow("DTU behind a station") << QStringList{"--station", "1234", "--dtu", "112233@1234", tcp}
                                          << "bad DTU";
    QTest::newRow("twice the same station") << QStringList{"--station", "1234", "--station", "1234", tcp}
                                            << "configured twice";
    QTest::newRow("drop rate above 1") << QStringList{"--station", "1234", "--drop", "1.5", tcp} << "between 0 and 1";
    QTest::newRow("drop rate not a number") << QStringList{"--station", "1234", "--drop", "x", tcp} << "bad value \"x\"";
    // NaN fails every comparison, so this row shows it is caught by the range check rather than
    // slipping past it.
    QTest::newRow("drop rate not a number at all") << QStringList{"--station", "1234", "--drop", "nan", tcp}
                                                   << "between 0 and 1";
    QTest::newRow("exit after no time") << QStringList{"--station", "1234", "--exit-after", "0", tcp}
                                        << "--exit-after";
    QTest::newRow("bind to no address") << QStringList{"--station", "1234", "--bind", "notanaddress", tcp}
                                        << "bad bind address \"notanaddress\"";
    // One row per option, named after the option, each giving it twice with the value 0.
    for (const char *option : {"--tcp-listen", "--udp", "--app-server", "--seed", "--delay"})
        QTest::newRow(option) << QStringList{"--station", "1234", tcp, option, "0", option, "0"} << "only once";
    QTest::newRow("--bind twice") << QStringList{"--station", "1234", tcp, "--bind", "127.0.0.1", "--bind", "::1"}
                                  << "--bind may be given only once";
    QTest::newRow("--tcp-connect twice")
        << QStringList{"--station", "1234", "--tcp-connect", "h:1", "--tcp-connect", "h:2"} << "only once";
    // 70000 is above 65535, the largest TCP port, and the message names the setting.
    QTest::newRow("port out of range") << QStringList{"--station", "1234", "--tcp-listen", "70000"} << "tcpListen";
    QTest::newRow("port not a number") << QStringList{"--station", "1234", "--udp", "five"} << "--udp";
    QTest::newRow("tcp-connect without a port") << QStringList{"--station", "1234", "--tcp-connect", "localhost"}
                                                << "HOST:PORT";
    QTest::newRow("tcp-connect without a station") << QStringList{"--node", "0A1B2C", "--tcp-connect", "h:1"}
                                                   << "at least one station";
    QTest::newRow("no transport") << QStringList{"--station", "1234"} << "no transport";
    QTest::newRow("no device") << QStringList{tcp} << "no device";
    QTest::newRow("silent unknown device") << QStringList{"--station", "1234", "--silent", "9999", tcp}
                                           << "no such device";
    QTest::newRow("unreadable configuration") << QStringList{"--config", "/nonexistent/sim.json", tcp}
                                              << "cannot read /nonexistent/sim.json";
    QTest::newRow("unknown option") << QStringList{"--stations", "1234", tcp} << "stations";
    QTest::newRow("station at the scan address") << QStringList{"--station", "0000", tcp}
                                                 << "bad station ID \"0000\": it is the address every station answers a scan on";
    QTest::newRow("node at the scan address") << QStringList{"--node", "000000", tcp} << "bad node ID \"000000\"";
    QTest::newRow("DTU at the scan address") << QStringList{"--dtu", "000000", tcp} << "bad DTU ID \"000000\"";
    QTest::newRow("quiet and verbose") << QStringList{"--station", "1234", tcp, "-q", "-v"}
                                       << "give only one of -q, -v and --verbosity";
    QTest::newRow("verbose and a verbosity") << QStringList{"--station", "1234", tcp, "-v", "--verbosity", "0"}
                                             << "give only one of -q, -v and --verbosity";
    QTest::newRow("wired without a pty") << QStringList{"--station", "1234", tcp, "--wired"}
                                         << "--wired describes the pseudo-terminal: give --pty too";
}

void TestSim::badConfiguration()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    SimCommandLine commandLine;
    // parse reports FAILED and leaves the reason in message.
    QCOMPARE(commandLine.parse(arguments), SimCommandLine::FAILED);
    QVERIFY2(commandLine.message.contains(message), qPrintable(commandLine.message));
}

void TestSim::jsonConfiguration()
{
    // Register addresses may be decimal or 0x-prefixed hex, and the lower-case node ID comes back
    // upper-case.
    const QByteArray good = R"({"stations": [{"id": "1234", "serial": "0042", "appVersion": "020220",
        "registers": {"516": "00 5A", "0x0400": "00000010"}}],
        "nodes": [{"id": "0a1b2c", "station": "1234", "heartbeatMs": 0}],
        "dtus": [{"id": "112233", "silent": true}], "tcpListen": 0, "drop": 0.25, "seed": 9})";
    SimConfig config;
    QString error;
    QVERIFY2(config.loadJson(good, &error), qPrintable(error));
    // An empty string from validate means the configuration is accepted.
    QCOMPARE(config.validate(), QString());
    QCOMPARE(config.devices.size(), 3);
    QCOMPARE(config.devices.at(1).id, QStringLiteral("0A1B2C"));
    QCOMPARE(config.dropRate, 0.25);
    QCOMPARE(config.tcpListenPort, 0);
    QVERIFY(config.devices.at(2).silent);
    Simulator sim(config);
    const QByteArray image = sim.registers(DEVICE_STATION, QStringLiteral("1234"));
    QCOMPARE(image.mid(516, 2).toHex(), QByteArray("005a"));
    // The serial and application version from the JSON appear in the image, at offsets 6 and 1.
    QCOMPARE(image.mid(6, 2).toHex(), QByteArray("0042"));
    QCOMPARE(image.mid(1, 3).toHex(), QByteArray("020220"));
    // The running time is live; the preset is overwritten by it.
    QCOMPARE(image.mid(1024, 4).toHex(), QByteArray("00000000"));

    // Each entry pairs a broken document with a substring its error must contain.
    const struct {
        const char *json;
        const char *message;
    } bad[] = {
        {"[1, 2]", "must be a JSON object"},
        {"{\"stations\": [{\"id\": \"1234\"}", "invalid JSON"},
        {"{\"statoins\": []}", "unknown setting \"statoins\""},
        {"{\"stations\": [{\"id\": \"1234\", \"colour\": 1}]}", "unknown station setting \"colour\""},
        {"{\"delayMs\": \"5\"}", "\"delayMs\" must be a whole number"},
        {"{\"stations\": [{\"id\": \"1234\", \"registers\": {\"x\": \"00\"}}]}", "bad register address"},
        {"{\"stations\": [{\"id\": \"1234\", \"registers\": {\"1\": \"0\"}}]}", "hex bytes"},
        {"{\"stations\": [{\"id\": 1234}]}", "station entry 1: \"id\" must be a string"},
        {"{\"stations\": [{\"id\": \"1234\", \"silent\": \"yes\"}]}", "station 1234: \"silent\" must be true or false"},
        {"{\"nodes\": [{\"id\": \"0A1B2C\", \"heartbeatMs\": \"fast\"}]}",
         "node 0A1B2C: \"heartbeatMs\" must be a whole number"},
        {"{\"nodes\": [{\"id\": \"0A1B2C\", \"station\": 1234}]}", "node 0A1B2C: \"station\" must be a string"},
        {"{\"stations\": [{\"id\": \"1234\", \"registers\": [\"00\"]}]}", "station 1234: \"registers\" must be an object"},
        {"{\"stations\": [{\"id\": \"1234\", \"registers\": {\"0x7FFFFFFF\": \"00\"}}]}",
         "station 1234: register \"0x7FFFFFFF\" with 1 bytes lies outside its 1084 registers"},
        {"{\"nodes\": [{\"id\": \"0A1B2C\", \"registers\": {\"0x7FFFFFF0\": \"000102030405060708090A0B0C0D0E0F\"}}]}",
         "node 0A1B2C: register \"0x7FFFFFF0\" with 16 bytes lies outside its 1083 registers"},
        {"{\"dtus\": [{\"id\": \"112233\", \"registers\": {\"30\": \"000000\"}}]}",
         "DTU 112233: register \"30\" with 3 bytes lies outside its 32 registers"},
        {"{\"dtus\": [{\"id\": \"112233\", \"registers\": {\"-1\": \"00\"}}]}", "register \"-1\" with 1 bytes lies outside"},
        {"{\"seed\": 1.5}", "\"seed\" must be a whole number"},
    };
    // Each entry gets a fresh SimConfig. error is shared between entries, so each failing load
    // must write its own message.
    for (const auto &entry : bad) {
        SimConfig broken;
        QVERIFY2(!broken.loadJson(entry.json, &error), entry.json);
        QVERIFY2(error.contains(QLatin1String(entry.message)), qPrintable(error));
    }
    // A host that builds the configuration itself gets the same bounds.
    for (const int address : {30, 0x7FFFFFFF, -1}) {
        // The fixture's last device is the DTU, with 32 registers. Three bytes at 30 cover 30 to
        // 32, one past the end. 0x7FFFFFFF is there so that address plus length no longer fits in
        // an int, and -1 lies below the start.
        SimConfig outside = simFixtureConfig();
        outside.devices.last().registers.insert(address, hex("000000"));
        QVERIFY2(outside.validate().contains(QStringLiteral("lie outside its 32 registers")), qPrintable(outside.validate()));
    }
}

void TestSim::portInUse()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    SimConfig config = fixtureConfig();
    // The port is already held by the QTcpServer above, so start() must fail and name that port.
    config.tcpListenPort = taken.serverPort();
    config.pty = true;
    Simulator sim(config);
    QVERIFY(!sim.start());
    QVERIFY2(sim.errorString().contains(QString::number(taken.serverPort())), qPrintable(sim.errorString()));
    // The application-server listener refuses the same port as well.
    QVERIFY(!sim.listenAppServer(taken.serverPort()));
}

// The program itself: help, exit codes, messages, never an assertion.
void TestSim::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // Each row gives the exit code and a substring expected somewhere in stdout or stderr.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--tcp-connect HOST:PORT";
    QTest::newRow("bad ID") << QStringList{"--station", "XYZ", "--pty"} << 2 << "bad station ID \"XYZ\"";
    // With a pty and a 200 ms limit, the program runs, prints its pseudo-terminal path and exits
    // with 0 on its own.
    QTest::newRow("runs and stops") << QStringList{"--station", "1234", "--pty", "--exit-after", "200"} << 0
                                    << "pty /dev/";
    // PARKLINK_VERSION is joined to the literal at compile time.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "parklink-sim " PARKLINK_VERSION;
    QTest::newRow("bad bind address") << QStringList{"--station", "1234", "--tcp-listen", "0", "--bind", "notanaddress"}
                                      << 2 << "bad bind address";
}

void TestSim::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    // Without the binary, the test fails with a hint rather than with a start error.
    QVERIFY2(QFileInfo::exists(simProgram()), "build the parklink-sim target first");
    QProcess process;
    process.start(simProgram(), arguments);
    // The limit is twice WAIT_MS, 10 seconds, for the whole run.
    QVERIFY(process.waitForFinished(WAIT_MS * 2));
    // Both streams are joined, so an expected text passes whichever stream it was written to.
    const QString text = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(text.contains(output), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("ASSERT")));
    // The help text must name every option, and the PCB-version behaviour as well.
    if (arguments.first() == QLatin1String("--help")) {
        for (const char *option : {"--station", "--node", "--dtu", "--silent", "--config", "--tcp-listen",
                                   "--udp", "--pty", "--wired", "--app-server", "--bind", "--drop", "--corrupt",
                                   "--delay", "--split", "--seed", "--node-heartbeat", "--listen-window",
                                   "--report-period", "--answer-timeout", "--upgrade-retry", "--verbose",
                                   "--quiet", "--verbosity", "--exit-after"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
        QVERIFY(text.contains(QStringLiteral("keeps its PCB version")));
    }
}

// Output that cannot be written ends the run with a word on stderr and
// its own exit status, never silently nor by a signal.
void TestSim::unwritableOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("closedPipe");

    // A short run with a pty, so the program has output to write before it exits by itself.
    const QStringList running{"--station", "1234", "--pty", "--exit-after", "300"};
    QTest::newRow("help to a full disk") << QStringList{"--help"} << false;
    QTest::newRow("a run to a full disk") << running << false;
    QTest::newRow("a quiet run to a full disk") << running + QStringList{"-q"} << false;
    QTest::newRow("a run into a closed pipe") << running << true;
}

void TestSim::unwritableOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, closedPipe);

    QProcess process;
    // bash starts the program as $0 with its arguments piped into true, which exits without
    // reading. exit ${PIPESTATUS[0]} passes on the program's own status instead of true's.
    if (closedPipe) {
        // The reader at the end of the pipe is gone at once, as `| head -1` is after its line.
        process.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"),
                      QStringLiteral("\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}"), simProgram()} + arguments);
    } else {
        // On Linux, every write to /dev/full fails with "no space left on device".
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(simProgram(), arguments);
    }
    QVERIFY(process.waitForFinished(WAIT_MS * 2));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Every way of failing to write must end with exit code 4 and a normal exit, not a signal.
    QCOMPARE(process.exitCode(), 4);
    QVERIFY2(errors.startsWith(QStringLiteral("parklink-sim: cannot write to standard output: ")), qPrintable(errors));
    // Exactly one newline means the failure is reported in a single line.
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
