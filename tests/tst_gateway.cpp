/*
 * Runs the built gateway end to end, with a broker fixture started afresh for each test, simulator
 * processes that dial in over TCP, and a Subscriber that records what the broker delivers. init
 * gives each test a new broker, a new station port and a new state directory, and cleanup drops
 * them again. A test usually subscribes first and then starts the gateway through startGateway, so
 * the first status messages are caught. It then sends commands with publish on a station's cmd
 * topic and waits for the reply on parklink/result/<request>. comparable strips the parts of a
 * result that change from run to run, so gateway results can be checked against what the command
 * line prints.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "connrecorder.h"
#include "mqttfixture.h"
#include "simframe.h"

// parklink-gateway between real parts: Debian's mosquitto broker on a
// loopback port of its own, parklink-sim stations that dial in, and
// mosquitto_sub / mosquitto_pub as a back-end would use them.

namespace {

// The paths are built from PARKLINK_BINARY_DIR at compile time. initTestCase checks the gateway
// and simulator paths; the command-line tool is checked only by the one test that runs it.
const QString GATEWAY = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gateway/parklink-gateway");
const QString SIM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
const QString GATEWAY_NAME = QStringLiteral("gwtest");
// This is the default wait for broker messages; the command-line runs get three times as long.
constexpr int WAIT_MS = MQTT_WAIT_MS;

// A status without an "online" key reads as false through toBool, so it counts as offline. The
// function is passed directly as a waitFor predicate.
bool isOnline(const Message &message)
{
    return message.json().value(QStringLiteral("online")).toBool();
}

// Returns an empty string when the payload has no "state", so a comparison against a real state
// then fails.
QString stateOf(const Message &message)
{
    return message.json().value(QStringLiteral("state")).toString();
}

// A result as both hosts print it, without what differs from run to run:
// durations, the device's time since it started, the transfer speed, and
// the keys the gateway adds to name the request.
QJsonObject comparable(QJsonObject result)
{
    // Removing a key that is absent does nothing, so command-line objects that lack the gateway's
    // naming keys pass through unchanged.
    for (const char *key : {"seconds", "request", "station", "gateway"})
        result.remove(QLatin1String(key));
    // The pattern is static, so it is compiled once. It stops before the newline, which keeps the
    // line break and every other line of the text.
    static const QRegularExpression uptime(QStringLiteral("运行时长：[^\n]*"));
    // The content is written back even when the key was missing: it then becomes an empty string.
    // Both sides are normalised this way, so the comparison still holds.
    result.insert(QStringLiteral("content"), result.value(QStringLiteral("content")).toString().replace(uptime, QString()));
    // The nested object is a copy, so it has to be inserted back after the key is removed. Objects
    // without the inner key are left alone, so no empty object is added that the other side would
    // lack.
    auto removeInside = [&result](const QString &inner, const QString &key) {
        if (!result.contains(inner))
            return;
        QJsonObject nested = result.value(inner).toObject();
        nested.remove(key);
        result.insert(inner, nested);
    };
    removeInside(QStringLiteral("values"), QStringLiteral("runningTime"));
    removeInside(QStringLiteral("progress"), QStringLiteral("packetsPerSecond"));
    // The function calls itself for each step, so nested step results lose the same run-dependent
    // keys as the top level.
    if (result.contains(QStringLiteral("steps"))) {
        QJsonArray steps;
        for (const QJsonValue &step : result.value(QStringLiteral("steps")).toArray())
            steps.append(comparable(step.toObject()));
        result.insert(QStringLiteral("steps"), steps);
    }
    return result;
}

// A firmware directory with one station image in it.
struct FirmwareDir {
    FirmwareDir()
    {
        QFile image(dir.filePath(QLatin1String(NAME)));
        // The result of open is not checked; if it fails, the image is missing and only the
        // upgrade cases notice.
        image.open(QIODevice::WriteOnly);
        image.write(QByteArray(3000, '\x5A'));
    }
    // With no argument this returns the full path of the one image, which is what the command line
    // is given for its upgrade.
    QString path(const char *name = NAME) const { return dir.filePath(QLatin1String(name)); }

    // This name must equal the file name in the gateway's upgrade payload, because the gateway
    // looks the name up inside the firmware directory.
    static constexpr const char *NAME = "KT_BASE_F.V_020100_V.bin";
    QTemporaryDir dir;
};

} // namespace

class TestGateway : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stationsAndNodesReachTheBroker();
    void commandsRunPerStation();
    void resultsAreWhatTheCommandLinePrints();
    void stationIdComesFromItsOwnFrames();
    void commandsRefusedWhenNotAllowed();
    void brokerRestartBringsRetainedStatesBack();
    void stopSaysOfflineOnce();
    void killedGatewayLeavesNoStationOnline();
    void badSettingsAreRefused_data();
    void badSettingsAreRefused();

private:
    // Every gateway run gets the same listen port, broker, name, state directory and --frames;
    // extra options are appended after these.
    void startGateway(const QStringList &extra = {});
    void startSim(Program *sim, const QStringList &args);

    // These are held by pointer so each test builds them afresh in init or in the test itself.
    std::unique_ptr<Broker> broker;
    std::unique_ptr<Program> gateway;
    // The state directory lasts for a whole test, so a second startGateway in the same test uses
    // the directory of the first run.
    std::unique_ptr<QTemporaryDir> stateDir;
    // A new port is picked in init for each test, before any gateway is started.
    quint16 stationPort = 0;
};

void TestGateway::initTestCase()
{
    // A failed check here ends the whole run, since no test can work without the gateway and
    // simulator.
    QVERIFY2(QFileInfo(GATEWAY).isExecutable(), qPrintable(GATEWAY + QStringLiteral(" is not built")));
    QVERIFY2(QFileInfo(SIM).isExecutable(), qPrintable(SIM + QStringLiteral(" is not built")));
}

void TestGateway::init()
{
    // Each test gets its own broker on a freshly picked port, so retained messages from one test
    // do not reach the next.
    broker = std::make_unique<Broker>(connFreeTcpPort());
    // The broker must already be running because every test subscribes to it or points a gateway
    // at it.
    QVERIFY(broker->start());
    stationPort = connFreeTcpPort();
    stateDir = std::make_unique<QTemporaryDir>();
}

void TestGateway::cleanup()
{
    // The gateway is dropped before the broker it talks to.
    gateway.reset();
    broker.reset();
}

void TestGateway::startGateway(const QStringList &extra)
{
    gateway = std::make_unique<Program>();
    // --frames is on for every run; the frames topics read in the first and the station-ID tests
    // come from gateways started this way.
    gateway->start(GATEWAY, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                        QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker->port),
                                        QStringLiteral("--name"), GATEWAY_NAME, QStringLiteral("--frames"),
                                        QStringLiteral("--state-dir"), stateDir->path()} + extra);
    // Waiting for the listen port means simulators started afterwards find it open. A failed
    // QVERIFY here only leaves this helper, so the calling test keeps running and fails on its
    // later checks.
    QVERIFY(waitForPort(stationPort));
}

void TestGateway::startSim(Program *sim, const QStringList &args)
{
    // The simulator connects to the gateway's station port; the caller's device arguments come
    // after the fixed ones.
    sim->start(SIM, QStringList{QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                QStringLiteral("-q")} + args);
}

// Station status online and offline, node parking changes and heartbeats,
// every frame on the frames topics, and the retained picture a late
// subscriber gets; a connection that sends garbage meanwhile changes
// nothing for the station next to it.
void TestGateway::stationsAndNodesReachTheBroker()
{
    // Subscribing before the gateway starts lets the test see the gateway's first "online", not
    // just a retained copy.
    Subscriber backend(broker->port);
    startGateway();
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gwtest/status"),
                            [](const Message &m) { return m.payload == "online"; }));

    // This second connection exists only to send noise beside the simulator's real connection.
    QTcpSocket garbage;
    garbage.connectToHost(QHostAddress::LocalHost, stationPort);
    QVERIFY(garbage.waitForConnected(5000));
    QTimer noise;
    // Every 20 ms it writes 64 random bytes followed by the start of a frame that is never
    // finished, so the gateway always has unparsed input on this socket.
    QObject::connect(&noise, &QTimer::timeout, [&garbage] {
        QByteArray bytes(64, '\0');
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        // The length is given explicitly because the literal holds a zero byte, and without it the
        // append would stop there.
        bytes.append("\xAA\xAA\x00\x12", 4); // a header that never completes
        garbage.write(bytes);
    });
    noise.start(20);

    Program sim;
    // The node reports "occupied" twice before "free"; that repeat is what the parking check below
    // counts on. --exit-after makes the simulator leave on its own, which produces the offline
    // status awaited later.
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"), QStringLiteral("0A1B2C@1234"),
                    QStringLiteral("--report-period"), QStringLiteral("300"), QStringLiteral("--node-heartbeat"), QStringLiteral("400"),
                    QStringLiteral("--parking"), QStringLiteral("0A1B2C=occupied@800,occupied@1000,free@1600"),
                    QStringLiteral("--exit-after"), QStringLiteral("2500")});

    // Only an online status that also has a heartbeat counts; an online status without the
    // "heartbeat" key does not end the wait.
    const auto online = backend.waitFor(QStringLiteral("parklink/station/1234/status"), [](const Message &m) {
        return isOnline(m) && m.json().contains(QStringLiteral("heartbeat"));
    });
    QVERIFY(online);
    const QJsonObject status = online->json();
    QCOMPARE(status.value(QStringLiteral("gateway")).toString(), GATEWAY_NAME);
    // The expected version, voltage and signal values are whatever the simulator reports for its
    // devices.
    QCOMPARE(status.value(QStringLiteral("registration")).toObject().value(QStringLiteral("appVersion")).toString(), QStringLiteral("010210"));
    QCOMPARE(status.value(QStringLiteral("heartbeat")).toObject().value(QStringLiteral("voltage")).toDouble(), 12.0);
    QVERIFY(status.value(QStringLiteral("peer")).toString().startsWith(QStringLiteral("127.0.0.1:")));

    // The offline status comes after the simulator exits on its own schedule.
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), [](const Message &m) { return !isOnline(m); }));
    // The simulator's exit code of zero is what shows every report was answered.
    QCOMPARE(sim.stop(), 0); // every report was answered, garbage next door or not
    noise.stop();

    // A change is published once, however often the node repeats it.
    QStringList states;
    // Every parking message so far is collected in the order it arrived. Three reports (occupied,
    // occupied, free) must give two messages.
    for (const Message &m : backend.on(QStringLiteral("parklink/node/0A1B2C/parking")))
        states << stateOf(m);
    QCOMPARE(states, (QStringList{QStringLiteral("occupied"), QStringLiteral("free")}));
    // first() is reached only after the comparison above has passed, so the list holds two
    // entries.
    const QJsonObject parked = backend.on(QStringLiteral("parklink/node/0A1B2C/parking")).first().json();
    QCOMPARE(parked.value(QStringLiteral("station")).toString(), QStringLiteral("1234"));
    QCOMPARE(parked.value(QStringLiteral("signalStrength")).toInt(), 20);
    QCOMPARE(parked.value(QStringLiteral("text")).toString(), QStringLiteral("有车"));
    // Without a predicate, any message on the topic ends the wait.
    const auto nodeStatus = backend.waitFor(QStringLiteral("parklink/node/0A1B2C/status"));
    QVERIFY(nodeStatus);
    QCOMPARE(nodeStatus->json().value(QStringLiteral("voltage")).toDouble(), 3.6);

    // Frames both ways, the node's own frames under their node.
    QSet<QString> stationFrames;
    // Each frame is keyed as direction plus code, for example "from device 10", so both directions
    // of every exchange can be looked up.
    for (const Message &m : backend.on(QStringLiteral("parklink/frames/station/1234")))
        stationFrames << m.json().value(QStringLiteral("direction")).toString() + QLatin1Char(' ') + m.json().value(QStringLiteral("code")).toString();
    for (const char *expected : {"from device 10", "to device 10", "from device 12", "to device 12", "from device 11",
                                 "to device 11", "from device 60", "to device 60"})
        QVERIFY2(stationFrames.contains(QLatin1String(expected)), expected);
    QSet<QString> nodeCodes;
    for (const Message &m : backend.on(QStringLiteral("parklink/frames/node/0A1B2C"))) {
        // Every node frame must carry a non-empty "hex" field.
        QVERIFY(!m.json().value(QStringLiteral("hex")).toString().isEmpty());
        nodeCodes << m.json().value(QStringLiteral("code")).toString();
    }
    // The set must hold exactly these two codes; any other node frame code makes the comparison
    // fail.
    QCOMPARE(nodeCodes, (QSet<QString>{QStringLiteral("81"), QStringLiteral("A2")}));

    // A back-end that comes late gets the whole picture from the broker.
    Subscriber late(broker->port);
    for (const char *topic : {"parklink/gateway/gwtest/status", "parklink/station/1234/status",
                              "parklink/node/0A1B2C/parking", "parklink/node/0A1B2C/status"})
        QVERIFY2(late.waitFor(QLatin1String(topic), [](const Message &m) { return m.retained; }), topic);
    // The retained values must be the latest ones: the gateway is online, the station has gone
    // offline and the node is free.
    QCOMPARE(late.on(QStringLiteral("parklink/gateway/gwtest/status")).first().payload, QByteArray("online"));
    QVERIFY(!isOnline(late.on(QStringLiteral("parklink/station/1234/status")).first()));
    QCOMPARE(stateOf(late.on(QStringLiteral("parklink/node/0A1B2C/parking")).first()), QStringLiteral("free"));

    // The gateway must still be running after all the noise.
    QVERIFY(gateway->running());
    // The gateway's own output is printed if its exit code is not zero.
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
    // After a normal stop, the gateway itself publishes "offline" on its status topic.
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gwtest/status"),
                            [](const Message &m) { return m.payload == "offline"; }));
}

// The back-end's commands: each runs on its own station's connection, one
// at a time per station and in arrival order, stations side by side; what
// cannot run gets an error result, and firmware stays inside its directory.
void TestGateway::commandsRunPerStation()
{
    // The firmware directory holds one real image and a symbolic link named like an image. The
    // link points at a file in another directory, and the "link" case below must refuse it.
    QTemporaryDir firmware;
    QTemporaryDir outside;
    QFile image(firmware.filePath(QStringLiteral("KT_BASE_F.V_020100_V.bin")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(3000, '\x5A'));
    image.close();
    QFile secret(outside.filePath(QStringLiteral("secret.bin")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(QByteArray(3000, '\x01'));
    secret.close();
    // QFile::link makes a symbolic link, so the name inside the directory leads to a file outside
    // it.
    QVERIFY(QFile::link(secret.fileName(), firmware.filePath(QStringLiteral("KT_BASE_F.V_030000_V.bin"))));

    Subscriber backend(broker->port);
    // Commands run only with --allow-commands; the refusal test below starts the gateway without
    // it.
    startGateway({QStringLiteral("--allow-commands"), QStringLiteral("--firmware-dir"), firmware.path()});
    Program sim;
    // Station 4321's node is silent, so any command to it waits for an answer that never comes. A
    // node heartbeat of 0 is passed to the simulator.
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"), QStringLiteral("0A1B2C@1234"),
                    QStringLiteral("--station"), QStringLiteral("4321"), QStringLiteral("--node"), QStringLiteral("0D0D0D@4321"),
                    QStringLiteral("--silent"), QStringLiteral("0D0D0D"), QStringLiteral("--node-heartbeat"), QStringLiteral("0")});
    for (const char *station : {"parklink/station/1234/status", "parklink/station/4321/status"})
        QVERIFY(backend.waitFor(QLatin1String(station), isOnline));
    // Publishes straight to the broker, as a back-end would, on the given station's cmd topic.
    auto command = [this](const char *station, const QByteArray &request) {
        publish(broker->port, QStringLiteral("parklink/station/%1/cmd").arg(QLatin1String(station)), request);
    };
    // Returns an empty object on timeout, so the checks that follow fail instead of dereferencing
    // an empty optional.
    auto result = [&backend](const char *request) {
        const auto found = backend.waitFor(QStringLiteral("parklink/result/") + QLatin1String(request));
        return found ? found->json() : QJsonObject();
    };

    // A node that never answers holds up its own station only.
    command("4321", R"({"request":"slow","command":"read","kind":"node","id":"0D0D0D"})");
    command("1234", R"({"request":"fast","command":"read"})");
    QJsonObject done = result("fast");
    QCOMPARE(done.value(QStringLiteral("state")).toString(), QStringLiteral("STATE_DONE"));
    QCOMPARE(done.value(QStringLiteral("gateway")).toString(), GATEWAY_NAME);
    QCOMPARE(done.value(QStringLiteral("device")).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("1234"));
    QVERIFY(done.value(QStringLiteral("content")).toString().contains(QStringLiteral("读取基站")));
    QVERIFY(backend.on(QStringLiteral("parklink/result/slow")).isEmpty());

    // One station's commands in the order they came.
    command("1234", R"({"request":"first","command":"state"})");
    command("1234", R"({"request":"second","command":"nodes"})");
    QCOMPARE(result("second").value(QStringLiteral("state")).toString(), QStringLiteral("STATE_DONE"));
    QCOMPARE(result("first").value(QStringLiteral("state")).toString(), QStringLiteral("STATE_DONE"));
    QStringList order;
    // The request name is the third level of the result topic, so "parklink/result/first" gives
    // "first".
    for (const Message &m : backend.messages) {
        if (m.topic.startsWith(QLatin1String("parklink/result/")))
            order << m.topic.section(QLatin1Char('/'), 2);
    }
    // Both results were found above, so neither index is -1 here.
    QVERIFY(order.indexOf(QStringLiteral("first")) < order.indexOf(QStringLiteral("second")));

    struct Case {
        const char *station;
        const char *request;
        QByteArray payload;
        QString expected;   // the state, or a piece of the error
    };
    // Each case is sent on its own and awaited before the next, and the expected text must appear
    // in the error, or in the state when there is no error. The cases cover a real upgrade, a name
    // with a directory part, the symbolic link, another station's ID sent on 1234's topic, too few
    // register arguments, an unknown field and a station that is not connected.
    const QList<Case> cases{
        {"1234", "node", R"({"request":"node","command":"read","kind":"node","id":"0A1B2C"})", QStringLiteral("STATE_DONE")},
        {"1234", "write", R"({"request":"write","command":"write","args":["serverPort=18001"]})", QStringLiteral("STATE_DONE")},
        {"1234", "upgrade", R"({"request":"upgrade","command":"upgrade","args":["KT_BASE_F.V_020100_V.bin"]})", QStringLiteral("STATE_DONE")},
        {"1234", "unknown", R"({"request":"unknown","command":"format"})", QStringLiteral("must be one of")},
        {"1234", "climb", R"({"request":"climb","command":"upgrade","args":["../KT_BASE_F.V_020100_V.bin"]})", QStringLiteral("without any directory part")},
        {"1234", "link", R"({"request":"link","command":"upgrade","args":["KT_BASE_F.V_030000_V.bin"]})", QStringLiteral("outside the firmware directory")},
        {"1234", "other", R"({"request":"other","command":"read","kind":"station","id":"4321"})", QStringLiteral("own topic")},
        {"1234", "short", R"({"request":"short","command":"regs","args":["1024"]})", QStringLiteral("takes 2 words")},
        {"1234", "field", R"({"request":"field","command":"write","args":["noSuchField=1"]})", QStringLiteral("noSuchField")},
        {"9999", "absent", R"({"request":"absent","command":"read"})", QStringLiteral("not connected")},
    };
    for (const Case &c : cases) {
        command(c.station, c.payload);
        const QJsonObject answer = result(c.request);
        // An "error" key wins over "state", so a refusal is matched on its message.
        const QString got = answer.contains(QStringLiteral("error")) ? answer.value(QStringLiteral("error")).toString()
                                                                     : answer.value(QStringLiteral("state")).toString();
        QVERIFY2(got.contains(c.expected), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.request),
                                                                                   QString::fromUtf8(QJsonDocument(answer).toJson()))));
    }
    // The "write" result from the loop above is still recorded, and it must hold two steps.
    QCOMPARE(result("write").value(QStringLiteral("steps")).toArray().size(), 2);
    // The node command was carried by station 1234, so its result names that station in "via".
    QCOMPARE(result("node").value(QStringLiteral("via")).toString(), QStringLiteral("1234"));

    // Without a usable request ID there is no result topic: the refusal
    // goes to the gateway's own error topic.
    command("1234", "not json");
    command("1234", R"({"request":"a/b","command":"read"})");
    QDeadlineTimer deadline(WAIT_MS);
    // The test polls because waitFor ends on the first message, and two errors are expected. The
    // count is checked again after the loop so that a timeout fails.
    while (backend.on(QStringLiteral("parklink/gateway/gwtest/error")).size() < 2 && !deadline.hasExpired())
        QTest::qWait(20);
    QCOMPARE(backend.on(QStringLiteral("parklink/gateway/gwtest/error")).size(), 2);

    // The silent node's command ends with its station's connection, as a
    // lost link.
    QCOMPARE(sim.stop(), 0);
    const QJsonObject slow = result("slow");
    QCOMPARE(slow.value(QStringLiteral("state")).toString(), QStringLiteral("STATE_LINK_LOST"));
    QVERIFY(slow.value(QStringLiteral("linkLost")).toString().contains(QStringLiteral("disconnected")));
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
}

// The same commands through parklink --json and through the gateway, each
// against a simulator of its own with the same devices: every result is the
// object the command line prints, task by task.
void TestGateway::resultsAreWhatTheCommandLinePrints()
{
    // Only this test needs the command-line tool, so it is checked here rather than in
    // initTestCase.
    QVERIFY2(QFileInfo(CLI).isExecutable(), qPrintable(CLI + QStringLiteral(" is not built")));
    FirmwareDir firmware;
    // Both simulators are given these same devices, so the two paths answer alike.
    const QStringList devices{QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"),
                              QStringLiteral("0A1B2C@1234"), QStringLiteral("--node-heartbeat"), QStringLiteral("0")};
    struct Case {
        const char *request;
        QByteArray payload;
        QStringList cli;
    };
    // Each case pairs a gateway payload with the matching command-line arguments. Later lookups
    // depend on this order: index 3 is "regs" and the last case is "upgrade". The gateway is given
    // only the image name, while the command line gets the full path.
    const QList<Case> cases{
        {"read", R"({"request":"read","command":"read"})", {"read", "station", "1234"}},
        {"state", R"({"request":"state","command":"state"})", {"state", "station", "1234"}},
        {"nodes", R"({"request":"nodes","command":"nodes"})", {"nodes", "1234"}},
        {"regs", R"({"request":"regs","command":"regs","args":["0","32"]})", {"regs", "station", "1234", "0", "32"}},
        {"apn", R"({"request":"apn","command":"apn"})", {"apn", "1234"}},
        {"sleep", R"({"request":"sleep","command":"net-sleep"})", {"net-sleep", "1234"}},
        {"node", R"({"request":"node","command":"read","kind":"node","id":"0A1B2C"})", {"--via", "1234", "read", "node", "0A1B2C"}},
        {"write", R"({"request":"write","command":"write","args":["serverPort=18001"]})", {"write", "station", "1234", "serverPort=18001"}},
        {"upgrade", R"({"request":"upgrade","command":"upgrade","args":["KT_BASE_F.V_020100_V.bin"]})",
         {"upgrade", "station", "1234", firmware.path()}},
    };

    const quint16 simPort = connFreeTcpPort();
    Program direct;
    // This simulator listens instead of dialing in, and the command line connects to it directly.
    direct.start(SIM, QStringList{QStringLiteral("--tcp-listen"), QString::number(simPort), QStringLiteral("-q")} + devices);
    QVERIFY(waitForPort(simPort));
    QList<QList<QJsonObject>> printed;
    for (const Case &c : cases) {
        QProcess cli;
        // With --json the tool prints one JSON object per line; a task with several steps prints
        // one line per step.
        cli.start(CLI, QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(simPort), QStringLiteral("--json")} + c.cli);
        QVERIFY(cli.waitForFinished(WAIT_MS * 3));
        QList<QJsonObject> objects;
        // The trailing newline leaves an empty last piece, which is skipped. Each printed object
        // is normalised with comparable before it is stored.
        for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                objects << comparable(QJsonDocument::fromJson(line).object());
        }
        // The last printed object must end in STATE_DONE; the tool's stderr is shown when it does
        // not.
        QVERIFY2(!objects.isEmpty() && objects.last().value(QStringLiteral("state")) == QStringLiteral("STATE_DONE"),
                 qPrintable(QLatin1String(c.request) + QLatin1Char(' ') + QString::fromUtf8(cli.readAllStandardError())));
        printed << objects;
    }

    Subscriber backend(broker->port);
    startGateway({QStringLiteral("--allow-commands"), QStringLiteral("--firmware-dir"), firmware.dir.path()});
    Program sim;
    startSim(&sim, devices);
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));
    // The same case order is used, so printed.at(i) holds the command-line output for cases.at(i).
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        publish(broker->port, QStringLiteral("parklink/station/1234/cmd"), c.payload);
        const auto found = backend.waitFor(QStringLiteral("parklink/result/") + QLatin1String(c.request));
        QVERIFY2(found, c.request);
        // Normalising the gateway result also normalises its nested steps, through the recursion
        // in comparable.
        QJsonObject result = comparable(found->json());
        const QList<QJsonObject> &expected = printed.at(i);
        // Several printed lines mean the gateway holds them as "steps". For example, "write"
        // prints two lines, which become a steps array of two and match the count checked in the
        // earlier test. take removes the steps, so the rest of the object is compared with the
        // last line alone.
        if (expected.size() > 1) {
            QJsonArray steps;
            for (const QJsonObject &step : expected)
                steps.append(step);
            QCOMPARE(result.take(QStringLiteral("steps")).toArray(), steps);
        }
        QVERIFY2(result == expected.last(), qPrintable(QStringLiteral("%1\ngateway: %2\ncommand line: %3")
                                                           .arg(QLatin1String(c.request),
                                                                QString::fromUtf8(QJsonDocument(result).toJson()),
                                                                QString::fromUtf8(QJsonDocument(expected.last()).toJson()))));
    }
    // These checks make sure the comparison covered a "values" object and a "progress" object, the
    // two nested objects that comparable edits.
    QVERIFY(printed.at(3).last().contains(QStringLiteral("values")));
    QVERIFY(printed.last().last().contains(QStringLiteral("progress")));
    QCOMPARE(sim.stop(), 0);
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
}

// Only a station's own frames (the long layout) say who is on a connection:
// a node's short-layout frame passed on over it renames nothing. When the
// station does go by another ID, the commands already sent to it still run
// to a result.
void TestGateway::stationIdComesFromItsOwnFrames()
{
    Subscriber backend(broker->port);
    startGateway({QStringLiteral("--allow-commands")});
    // The raw socket plays the station by hand, so the test controls exactly which frames the
    // gateway sees.
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, stationPort);
    QVERIFY(station.waitForConnected(WAIT_MS));
    // A registration: it names the station and makes its status news.
    auto stationFrame = [](const char *id) {
        // buildDeviceFrame makes a well-formed frame for the given device type, ID and code, with
        // zeroed data.
        return buildDeviceFrame(DEVICE_STATION, QLatin1String(id), 0x10, QByteArray(16, '\0'));
    };
    // The first byte of a station frame is kept as the header byte to copy below.
    const char stationHead = stationFrame("1234").at(0);
    station.write(stationFrame("1234"));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));

    // A short-layout frame under the station's header: the two equal header
    // bytes cancel out in the check byte.
    QByteArray nodeLevel = buildDeviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2, QByteArray(8, '\0'));
    nodeLevel[0] = nodeLevel[1] = stationHead;
    station.write(nodeLevel);
    // The test waits until this frame shows up on the frames topic under its own ID, so it is
    // known to be parsed before the commands are sent.
    QVERIFY(backend.waitFor(QStringLiteral("parklink/frames/station/0A1B2C")));
    publish(broker->port, QStringLiteral("parklink/station/1234/cmd"), R"({"request":"running","command":"read"})");
    // The second command is sent while the first is still running on this connection, so it waits
    // in the queue.
    publish(broker->port, QStringLiteral("parklink/station/1234/cmd"), R"({"request":"queued","command":"state"})");
    // The read goes out on this connection: the station is still 1234.
    HostFrameReader reader;
    bool readSent = false;
    QDeadlineTimer deadline(WAIT_MS);
    while (!readSent && backend.on(QStringLiteral("parklink/result/running")).isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(20);
        for (const HostFrame &frame : reader.feed(station.readAll()))
            readSent = readSent || (frame.code == 0x52 && frame.id() == QLatin1String("1234"));
    }
    // Any result for "running" at this point fails the test and shows its payload.
    for (const Message &early : backend.on(QStringLiteral("parklink/result/running")))
        QFAIL(early.payload.constData());
    QVERIFY(readSent);

    // A new station frame with another ID renames the connection; the status for 5678 going online
    // shows that.
    station.write(stationFrame("5678"));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/5678/status"), isOnline));
    // Closing the socket ends both commands. The running one is lost as a link failure and still
    // names 1234. The queued one never started, so it gets an error that the station disconnected.
    station.close();
    const auto running = backend.waitFor(QStringLiteral("parklink/result/running"));
    const auto queued = backend.waitFor(QStringLiteral("parklink/result/queued"));
    QVERIFY(running && queued);
    QCOMPARE(running->json().value(QStringLiteral("state")).toString(), QStringLiteral("STATE_LINK_LOST"));
    QCOMPARE(running->json().value(QStringLiteral("station")).toString(), QStringLiteral("1234"));
    QVERIFY(queued->json().value(QStringLiteral("error")).toString().contains(QStringLiteral("disconnected")));
    // No station status was ever published under the node's ID.
    QVERIFY(backend.on(QStringLiteral("parklink/station/0A1B2C/status")).isEmpty());
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
}

// The same settings from a file this time.
void TestGateway::commandsRefusedWhenNotAllowed()
{
    Subscriber backend(broker->port);
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("gateway.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // These settings mirror the command-line options, and allowCommands is turned off.
    config.write(QJsonDocument(QJsonObject{{QStringLiteral("listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort)},
                                           {QStringLiteral("mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker->port)},
                                           {QStringLiteral("name"), GATEWAY_NAME},
                                           {QStringLiteral("stateDir"), stateDir->path()},
                                           {QStringLiteral("allowCommands"), false}}).toJson());
    config.close();
    gateway = std::make_unique<Program>();
    gateway->start(GATEWAY, {QStringLiteral("--config"), config.fileName()});
    QVERIFY(waitForPort(stationPort));
    Program sim;
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234")});
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));
    // A command is refused with an error result even though the station is online.
    publish(broker->port, QStringLiteral("parklink/station/1234/cmd"), R"({"request":"r1","command":"restart"})");
    const auto refused = backend.waitFor(QStringLiteral("parklink/result/r1"));
    QVERIFY(refused);
    QVERIFY(refused->json().value(QStringLiteral("error")).toString().contains(QStringLiteral("not allowed")));
    QCOMPARE(sim.stop(), 0);

    // A gateway that dies without a word is marked offline by its will.
    gateway->process.kill();
    QVERIFY(gateway->process.waitForFinished(WAIT_MS));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gwtest/status"),
                            [](const Message &m) { return m.payload == "offline"; }));
}

// The broker goes away and comes back: stations are served meanwhile, and
// the retained states, including a change made during the outage, are there
// again for a back-end that subscribes afterwards.
void TestGateway::brokerRestartBringsRetainedStatesBack()
{
    // The gateway starts before any subscriber. Each block below opens a short-lived subscriber
    // just to wait for a message, and drops it when the block ends.
    startGateway();
    {
        Subscriber before(broker->port);
        QVERIFY(before.waitFor(QStringLiteral("parklink/gateway/gwtest/status")));
    }
    Program sim;
    // The single parking change is scheduled so that it lands while the broker is down. A node
    // heartbeat of 0 is passed to the simulator.
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"), QStringLiteral("0A1B2C@1234"),
                    QStringLiteral("--report-period"), QStringLiteral("300"), QStringLiteral("--node-heartbeat"), QStringLiteral("0"),
                    QStringLiteral("--parking"), QStringLiteral("0A1B2C=occupied@3000")});
    {
        Subscriber before(broker->port);
        QVERIFY(before.waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));
    }
    // The broker is stopped only after the station is seen online, and restarted after a fixed
    // pause.
    broker->stop();
    QTest::qWait(3500);
    QVERIFY(broker->start());

    {
        // Back once the gateway's reconnect pause is over.
        Subscriber probe(broker->port);
        QVERIFY(probe.waitFor(QStringLiteral("parklink/gateway/gwtest/status")));
    }
    // A fresh subscriber after the restart sees only what the gateway has published again. Each
    // wait requires the retained flag, so live messages do not count.
    Subscriber after(broker->port);
    QVERIFY(after.waitFor(QStringLiteral("parklink/gateway/gwtest/status"),
                          [](const Message &m) { return m.retained && m.payload == "online"; }));
    QVERIFY(after.waitFor(QStringLiteral("parklink/station/1234/status"),
                          [](const Message &m) { return m.retained && isOnline(m); }));
    const auto parking = after.waitFor(QStringLiteral("parklink/node/0A1B2C/parking"));
    QVERIFY(parking);
    QVERIFY(parking->retained);
    // The parking state must be the change made during the outage, not an older one.
    QCOMPARE(stateOf(*parking), QStringLiteral("occupied"));
    QCOMPARE(sim.stop(), 0); // every report answered through the outage
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
}

// A gateway that stops while its stations talk says offline once: the
// broker reads its goodbye and does not send the will as well.
void TestGateway::stopSaysOfflineOnce()
{
    Subscriber backend(broker->port);
    startGateway();
    // Short report and heartbeat periods keep all eight stations busy while the gateway stops.
    QStringList args{QStringLiteral("--report-period"), QStringLiteral("100"), QStringLiteral("--node-heartbeat"), QStringLiteral("100")};
    for (int i = 0; i < 8; ++i) {
        // The IDs are hexadecimal 2001 to 2008, and each node is "0B" plus its station's ID. For
        // example, i = 7 gives 0x2008, so station "2008" with node "0B2008@2008". Waiting for
        // 2008's status waits for the last station.
        const QString station = QString::number(0x2001 + i, 16);
        args << QStringLiteral("--station") << station << QStringLiteral("--node") << QStringLiteral("0B%1@%1").arg(station);
    }
    Program sim;
    startSim(&sim, args);
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/2008/status"), isOnline));
    // One second of traffic runs before the stop.
    QTest::qWait(1000);
    QCOMPARE(gateway->stop(), 0);
    const QString status = QStringLiteral("parklink/gateway/%1/status").arg(GATEWAY_NAME);
    QVERIFY(backend.waitFor(status, [](const Message &m) { return m.payload == "offline"; }));
    // The extra pause leaves time for a second "offline" to appear, if the broker were to send
    // one.
    QTest::qWait(1500);
    QStringList said;
    for (const Message &m : backend.on(status))
        said << QString::fromUtf8(m.payload);
    // The subscriber was there before the gateway started, so the list holds every status, and it
    // must be exactly one "online" then one "offline".
    QCOMPARE(said, (QStringList{QStringLiteral("online"), QStringLiteral("offline")}));
}

// A gateway killed while it holds a station cannot call it offline; its
// next run does, once it finds the station's status left online under its
// name and the station not connected.
void TestGateway::killedGatewayLeavesNoStationOnline()
{
    Subscriber backend(broker->port);
    startGateway();
    Program sim;
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234")});
    const QString status = QStringLiteral("parklink/station/1234/status");
    QVERIFY(backend.waitFor(status, isOnline));
    // The gateway is killed while it holds the station, so it publishes nothing for that station.
    gateway->process.kill();
    QVERIFY(gateway->process.waitForFinished(MQTT_WAIT_MS));
    // The simulator's exit code is ignored here, since its gateway died under it.
    sim.stop();
    // The last recorded status is still online, because nobody has marked the station offline.
    QVERIFY(backend.on(status).last().json().value(QStringLiteral("online")).toBool());

    // The second run uses the same broker, name and state directory. The subscriber is still
    // attached, so it sees what the new run publishes.
    startGateway();
    const auto offline = backend.waitFor(status, [](const Message &m) { return !isOnline(m); });
    QVERIFY2(offline, gateway->output.constData());
    // The offline status must give a reason mentioning a restart and must name this gateway.
    QVERIFY2(offline->json().value(QStringLiteral("reason")).toString().contains(QStringLiteral("restarted")), offline->payload.constData());
    QCOMPARE(offline->json().value(QStringLiteral("gateway")).toString(), GATEWAY_NAME);
}

void TestGateway::badSettingsAreRefused_data()
{
    // Each row gives either command-line arguments or a config file body, plus a piece of the
    // one-line message the gateway must print.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("message");
    // 70000 is above the largest TCP port, 65535.
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--listen"), QStringLiteral("70000")} << QByteArray()
                                       << QStringLiteral("listen: give [ADDR:]PORT");
    QTest::newRow("broker without port") << QStringList{QStringLiteral("--mqtt"), QStringLiteral("broker")} << QByteArray()
                                         << QStringLiteral("mqtt: give HOST:PORT");
    // "/" separates MQTT topic levels and "#" is a wildcard, so this name cannot be a single
    // level.
    QTest::newRow("name that is no topic level") << QStringList{QStringLiteral("--name"), QStringLiteral("a/#")} << QByteArray()
                                                 << QStringLiteral("gateway name");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--password"), QStringLiteral("x")} << QByteArray()
                                    << QStringLiteral("unknown option");
    // The password itself must never be echoed; the test checks its output for the word "secret".
    QTest::newRow("password in the file") << QStringList() << QByteArray(R"({"mqttPassword": "secret"})")
                                          << QStringLiteral("no password in the file");
    QTest::newRow("unknown setting") << QStringList() << QByteArray(R"({"colour": 1})") << QStringLiteral("unknown setting");
    // The message must begin with the file's name, followed by a colon.
    QTest::newRow("not JSON") << QStringList() << QByteArray("listen=1") << QStringLiteral("gateway.json:");
}

void TestGateway::badSettingsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, config);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The QFile is closed when it goes out of scope at the end of this block, so the file is
    // complete before the gateway reads it.
    if (!config.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("gateway.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
        args << QStringLiteral("--config") << file.fileName();
    }
    Program program;
    program.start(GATEWAY, args);
    // The gateway must exit by itself, without ever reaching a listening state.
    QVERIFY(program.process.waitForFinished(WAIT_MS));
    // Every bad setting must give this same exit code.
    QCOMPARE(program.exitCode(), 64);
    // Output the fixture has already read is joined with whatever is still unread. The result must
    // fit on one line, so the message is a single line and nothing else is printed.
    const QString output = QString::fromUtf8(program.output + program.process.readAll()).trimmed();
    QVERIFY2(output.contains(message) && !output.contains(QLatin1Char('\n')), qPrintable(output));
    QVERIFY(!output.contains(QStringLiteral("secret")));
}

// The test runs with a QCoreApplication and no GUI. The moc include below is needed because the
// class with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
