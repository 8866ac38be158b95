/*
 * Runs the built parklink-gateway against a broker made fresh for each test and checks what it
 * publishes over MQTT: readings with their delays and UTC times, raw frames, its retained info and
 * device list, join and leave events, discovery documents, and how it fails at start. init gives
 * each test its own broker, station port and state directory. startGateway then launches the
 * gateway against them and waits until the station port accepts connections, so a test must call
 * it before any station dials in. Stations are a raw socket sending exact frames, directly or
 * through RawStation, or the parklink-sim program. Subscribers made before the gateway starts see
 * live messages; ones made later see only what the broker retained.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include "connrecorder.h"
#include "core/protocol/relay.h"
#include "mqttfixture.h"
#include "simframe.h"

// What parklink-gateway publishes about the values it reads and about what
// exists behind it, between a real mosquitto, the gateway and stations that
// dial in (simulated, or a test socket that sends exact frames).

namespace {

// Built from the build-directory macro, so the gateway binary must be built before these tests
// run.
const QString GATEWAY = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gateway/parklink-gateway");
// The topic level in parklink/gateway/<name>/…; several topics below spell gwtopics out literally,
// so a new name must be changed there too.
const QString GATEWAY_NAME = QStringLiteral("gwtopics");

// An absent or malformed key gives an invalid QDateTime, and msecsTo on an invalid time returns 0,
// so the 35000 ms comparison then fails instead of crashing.
QDateTime timeOf(const QJsonObject &object, const char *key)
{
    return QDateTime::fromString(object.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
}

// A station's frame over a test socket: what it reports and what it
// forwards for its nodes.
class RawStation
{
public:
    // Connects in the constructor and blocks for up to MQTT_WAIT_MS, so the gateway must already
    // be listening; the id given here is stamped on every frame that send writes.
    RawStation(quint16 port, const QString &id) : id(id)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(MQTT_WAIT_MS);
    }
    // A registration with firmware 01 02 10.
    void registration() { send(0x10, QByteArray::fromHex("0101000000000102100000000000000000")); }
    // Wraps the node's own device frame in the station's forwarded-data payload behind a fixed
    // prefix and sends it as station code 0x60, so the gateway sees the node's frame arrive
    // through this station, built the same way as in delaysAndTimesOfReadings.
    void forward(const QString &node, unsigned char code, const QByteArray &data)
    {
        const QByteArray prefix = QByteArray::fromHex("03" "a5" "000000");
        send(0x60, Relay::forwardData(prefix, buildDeviceFrame(DEVICE_NODE, node, code, data)));
    }
    // QTcpSocket buffers the write; the bytes go out once the event loop runs, as it does while
    // the tests wait for messages.
    void send(unsigned char code, const QByteArray &data) { socket.write(buildDeviceFrame(DEVICE_STATION, id, code, data)); }

    // Public so a test can close it and make the gateway see this station leave.
    QTcpSocket socket;

private:
    QString id;
};

// Keeps the array's order, so comparing the result also checks the order in which the gateway
// lists devices; an entry that is not an object gives an empty id.
QStringList idsOf(const QJsonArray &devices)
{
    QStringList ids;
    for (const QJsonValue &device : devices)
        ids << device.toObject().value(QStringLiteral("id")).toString();
    return ids;
}

// Exactly three fractional digits and a trailing Z are required, so a time with an offset such as
// +08:00 or without milliseconds fails; the expression is static and built once.
bool isIsoUtcWithMs(const QJsonValue &value)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    return iso.match(value.toString()).hasMatch();
}

} // namespace

class TestGatewayTopics : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void delaysAndTimesOfReadings();
    void infoDevicesAndEvents();
    void homeAssistantDiscovery();
    void versionAndStartFailures_data();
    void versionAndStartFailures();

private:
    // The extra arguments are appended after the fixed ones; the environment defaults to the
    // test's own so only tests that need a variable pass one.
    void startGateway(const QStringList &extra = {}, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // Held by pointer so cleanup decides the order in which the processes go.
    std::unique_ptr<Broker> broker;
    std::unique_ptr<Program> gateway;
    // Each test's own: what one gateway run keeps must not reach the next.
    std::unique_ptr<QTemporaryDir> stateDir;
    // Chosen anew in init, so no test dials the port of a gateway from an earlier test.
    quint16 stationPort = 0;
};

void TestGatewayTopics::init()
{
    broker = std::make_unique<Broker>(connFreeTcpPort());
    // A QVERIFY failure in init skips the test function, so no test runs without a broker.
    QVERIFY(broker->start());
    stationPort = connFreeTcpPort();
    stateDir = std::make_unique<QTemporaryDir>();
}

void TestGatewayTopics::cleanup()
{
    // The gateway goes first, before the broker it talks to and the state directory it writes
    // into.
    gateway.reset();
    broker.reset();
    stateDir.reset();
}

void TestGatewayTopics::startGateway(const QStringList &extra, const QProcessEnvironment &env)
{
    gateway = std::make_unique<Program>();
    gateway->start(GATEWAY,
                   QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort), QStringLiteral("--mqtt"),
                               QStringLiteral("127.0.0.1:%1").arg(broker->port), QStringLiteral("--name"), GATEWAY_NAME,
                               QStringLiteral("--frames"), QStringLiteral("--state-dir"), stateDir->path()}
                       + extra,
                   env);
    // Without this wait a station's connect could come before the gateway listens and fail.
    QVERIFY(waitForPort(stationPort));
}

// A node that saw a car 30 s ago, forwarded by a station that held the frame
// for 5 s more: both delays published apart and the event dated 35 s before
// its arrival. The station's clock, set to the gateway's local time, is
// published in UTC; every frame has an object of values, answers included.
void TestGatewayTopics::delaysAndTimesOfReadings()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This zone is eight hours ahead of UTC all year, so the heartbeat time expected below is
    // eight hours behind the clock in the station's frame; a zone equal to UTC would hide a
    // missing conversion.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    // Made before the gateway starts so it receives live messages, not only retained ones.
    Subscriber backend(broker->port);
    startGateway({}, env);
    // Frames go out live only, once the gateway is online at the broker.
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/%1/status").arg(GATEWAY_NAME),
                            [](const Message &m) { return m.payload == "online"; }));

    // A plain socket here, since this test writes one station report of its own as well as a
    // forwarded frame.
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, stationPort);
    QVERIFY(station.waitForConnected(MQTT_WAIT_MS));
    station.write(buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12,
                                   QByteArray::fromHex("0178192d" "1a0c0d120000"))); // 2026-12-13 18:00:00
    // Occupied (byte 5) 30.0 s ago (bytes 2..4, tenths) at position 4.
    const QByteArray parking = buildDeviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0x81,
                                                QByteArray::fromHex("01000001" "2c0100" "0003"));
    // Antenna 0 (5) at signal strength 20, held 5.0 s by the station.
    const QByteArray forwardPrefix = QByteArray::fromHex("02" "a5" "000032");
    // The node frame goes inside the forwarded data, so the gateway gets both the node's delay and
    // the station's hold time from one station frame.
    station.write(buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x60, Relay::forwardData(forwardPrefix, parking)));

    // The node frame is answered on the node's own topic even though it came through station 1234.
    const auto occupied = backend.waitFor(QStringLiteral("parklink/node/0A1B2C/parking"));
    QVERIFY(occupied);
    const QJsonObject reading = occupied->json();
    QCOMPARE(reading.value(QStringLiteral("state")).toString(), QStringLiteral("occupied"));
    QCOMPARE(reading.value(QStringLiteral("delay")).toDouble(), 30.0);
    QCOMPARE(reading.value(QStringLiteral("forwardDelay")).toDouble(), 5.0);
    QCOMPARE(reading.value(QStringLiteral("signalStrength")).toInt(), 20);
    QVERIFY2(isIsoUtcWithMs(reading.value(QStringLiteral("time"))) && isIsoUtcWithMs(reading.value(QStringLiteral("eventTime"))),
             occupied->payload.constData());
    // The two delays add up: 30 s before forwarding plus 5 s held by the station gives 35 s, or
    // 35000 ms from eventTime to time.
    QCOMPARE(timeOf(reading, "eventTime").msecsTo(timeOf(reading, "time")), 35000);

    // Station status messages without a heartbeat can come first, so the predicate waits for one
    // that carries it.
    const auto status = backend.waitFor(QStringLiteral("parklink/station/1234/status"), [](const Message &m) {
        return m.json().contains(QStringLiteral("heartbeat"));
    });
    QVERIFY(status);
    const QJsonObject heartbeat = status->json().value(QStringLiteral("heartbeat")).toObject();
    // Compared as a string, so both the conversion to UTC and the exact format are checked.
    QCOMPARE(heartbeat.value(QStringLiteral("time")).toString(), QStringLiteral("2026-12-13T10:00:00.000Z"));
    for (const char *key : {"firstSeen", "lastSeen"})
        QVERIFY2(isIsoUtcWithMs(status->json().value(QLatin1String(key))), status->payload.constData());

    // The two reports, their two answers and the node frame inside.
    QDeadlineTimer deadline(MQTT_WAIT_MS);
    // Scans every message received so far on each call, so messages that arrive while polling are
    // counted.
    auto frames = [&backend] {
        QList<Message> found;
        for (const Message &m : backend.messages) {
            if (m.topic.startsWith(QLatin1String("parklink/frames/")))
                found << m;
        }
        return found;
    };
    // Polls every 20 ms until five frames are in or the deadline passes; the exact comparison
    // after it also fails if a sixth frame arrives.
    while (frames().size() < 5 && !deadline.hasExpired())
        QTest::qWait(20);
    QCOMPARE(frames().size(), 5);
    for (const Message &m : frames())
        QVERIFY2(m.json().value(QStringLiteral("values")).isObject(), m.payload.constData());
    // A non-zero exit code fails the test and prints what the gateway wrote.
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
}

// The retained info (version, start, settings but never the password) and
// list of what the gateway holds, with versions and last-seen times, and an
// event for every station and node that joins or leaves: a node that moves
// to another station leaves the first, a station that goes takes its nodes.
void TestGatewayTopics::infoDevicesAndEvents()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password reaches the gateway only through the environment, so the check on the info
    // payload shows it is not copied from there either.
    env.insert(QStringLiteral("PARKLINK_MQTT_PASSWORD"), QStringLiteral("sekrit-word"));
    Subscriber backend(broker->port);
    startGateway({QStringLiteral("--mqtt-user"), QStringLiteral("gw")}, env);
    // Waiting for the live info first ensures it has been published before the late subscriber
    // connects.
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gwtopics/info")));
    const Subscriber late(broker->port, QStringLiteral("parklink/gateway/+/info"));
    // A subscriber that connects after publication gets the message only from the broker's
    // retained store, and the predicate also checks the retain flag.
    const auto info = late.waitFor(QStringLiteral("parklink/gateway/gwtopics/info"), [](const Message &m) { return m.retained; });
    QVERIFY(info);
    QCOMPARE(info->json().value(QStringLiteral("version")).toString(), QStringLiteral(PARKLINK_VERSION));
    QVERIFY(isIsoUtcWithMs(info->json().value(QStringLiteral("started"))));
    const QJsonObject settings = info->json().value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("listen")).toString(), QStringLiteral("127.0.0.1:%1").arg(stationPort));
    QCOMPARE(settings.value(QStringLiteral("mqttUser")).toString(), QStringLiteral("gw"));
    // No option for commands is passed, so the setting is expected to be false.
    QCOMPARE(settings.value(QStringLiteral("allowCommands")).toBool(), false);
    // A substring check on the raw payload covers every field, whatever it is named.
    QVERIFY2(!info->payload.contains("sekrit"), info->payload.constData());

    RawStation first(stationPort, QStringLiteral("1234"));
    // The registration carries the firmware that the devices list is later expected to show as
    // 010210.
    first.registration();
    // A self-report with firmware 02 05 00, and a parking report.
    first.forward(QStringLiteral("0A1B2C"), 0xA8, QByteArray::fromHex("0101123407000000000000020500"));
    first.forward(QStringLiteral("0D0D0D"), 0x81, QByteArray::fromHex("010000000001000000"));
    // Earlier lists may hold the station with fewer nodes, so the predicate waits for the one
    // holding both.
    const auto listed = backend.waitFor(QStringLiteral("parklink/gateway/gwtopics/devices"), [](const Message &m) {
        const QJsonArray stations = m.json().value(QStringLiteral("stations")).toArray();
        return stations.size() == 1 && stations.first().toObject().value(QStringLiteral("nodes")).toArray().size() == 2;
    });
    QVERIFY(listed);
    const QJsonObject station = listed->json().value(QStringLiteral("stations")).toArray().first().toObject();
    QCOMPARE(station.value(QStringLiteral("id")).toString(), QStringLiteral("1234"));
    QCOMPARE(station.value(QStringLiteral("appVersion")).toString(), QStringLiteral("010210"));
    QVERIFY(isIsoUtcWithMs(station.value(QStringLiteral("lastSeen"))));
    const QJsonArray nodes = station.value(QStringLiteral("nodes")).toArray();
    QCOMPARE(idsOf(nodes), (QStringList{QStringLiteral("0A1B2C"), QStringLiteral("0D0D0D")}));
    QCOMPARE(nodes.at(0).toObject().value(QStringLiteral("appVersion")).toString(), QStringLiteral("020500"));
    QVERIFY(nodes.at(1).toObject().value(QStringLiteral("appVersion")).isNull());
    QVERIFY(isIsoUtcWithMs(nodes.at(1).toObject().value(QStringLiteral("lastSeen"))));

    RawStation second(stationPort, QStringLiteral("5678"));
    second.registration();
    second.forward(QStringLiteral("0A1B2C"), 0x81, QByteArray::fromHex("010000000001000000"));
    // Only node events carry a station field, so this waits for 0A1B2C to show up under 5678, not
    // for the join of station 5678 itself.
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gwtopics/event"), [](const Message &m) {
        return m.json().value(QStringLiteral("station")).toString() == QLatin1String("5678");
    }));
    // Closing the socket makes the gateway see station 1234 leave; the expected events hold no
    // leave for 0D0D0D, only the station's own leave.
    first.socket.close();
    const auto after = backend.waitFor(QStringLiteral("parklink/gateway/gwtopics/devices"), [](const Message &m) {
        const QJsonArray stations = m.json().value(QStringLiteral("stations")).toArray();
        // Earlier lists may still hold 1234, so the predicate waits for the list that holds only
        // 5678.
        return stations.size() == 1 && idsOf(stations) == QStringList{QStringLiteral("5678")};
    });
    QVERIFY(after);
    QCOMPARE(idsOf(after->json().value(QStringLiteral("stations")).toArray().first().toObject().value(QStringLiteral("nodes")).toArray()),
             QStringList{QStringLiteral("0A1B2C")});

    QStringList events;
    QDeadlineTimer deadline(MQTT_WAIT_MS);
    // Rebuilds the list from all event messages on each pass until seven are in; the exact
    // comparison after it also catches events that are extra or out of order.
    while (events.size() < 7 && !deadline.hasExpired()) {
        QTest::qWait(20);
        events.clear();
        for (const Message &m : backend.on(QStringLiteral("parklink/gateway/gwtopics/event"))) {
            const QJsonObject event = m.json();
            // Station events have no station field, so the fourth part is empty and trimmed()
            // drops the trailing space, giving "join station 1234".
            events << QStringLiteral("%1 %2 %3 %4").arg(event.value(QStringLiteral("event")).toString(),
                                                        event.value(QStringLiteral("kind")).toString(),
                                                        event.value(QStringLiteral("id")).toString(),
                                                        event.value(QStringLiteral("station")).toString()).trimmed();
        }
    }
    QCOMPARE(events, (QStringList{QStringLiteral("join station 1234"), QStringLiteral("join node 0A1B2C 1234"),
                                  QStringLiteral("join node 0D0D0D 1234"), QStringLiteral("join station 5678"),
                                  QStringLiteral("leave node 0A1B2C 1234"), QStringLiteral("join node 0A1B2C 5678"),
                                  QStringLiteral("leave station 1234")}));

    // A gateway that stops holds nothing: the retained list says so.
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
    // Connects after the stop, so it sees only the retained list the gateway left behind.
    const Subscriber afterStop(broker->port);
    QVERIFY(afterStop.waitFor(QStringLiteral("parklink/gateway/gwtopics/devices"), [](const Message &m) {
        return m.retained && m.json().value(QStringLiteral("stations")).toArray().isEmpty();
    }));
}

// Home Assistant finds each station's connection and each node's space in
// retained discovery documents under the prefix asked for, whose state and
// availability topics and templates fit what the gateway publishes, and
// whose devices carry their firmware versions; told to, the gateway takes
// them away again.
void TestGatewayTopics::homeAssistantDiscovery()
{
    // Subscribed to every topic, so the discovery documents under the ha/test prefix are received
    // too.
    Subscriber backend(broker->port, QStringLiteral("#"));
    startGateway({QStringLiteral("--homeassistant-prefix"), QStringLiteral("ha/test")});
    Program sim;
    // The simulator dials into the gateway's station port as station 1234 with node 0A1B2C behind
    // it, and is told to report that node occupied.
    sim.start(QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim"),
              {QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(stationPort), QStringLiteral("-q"),
               QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"), QStringLiteral("0A1B2C@1234"),
               QStringLiteral("--node-heartbeat"), QStringLiteral("0"), QStringLiteral("--parking"), QStringLiteral("0A1B2C=occupied@1500")});
    // Discovery topics take the form prefix/binary_sensor/parklink/<object>/config.
    const QString stationConfig = QStringLiteral("ha/test/binary_sensor/parklink/station_1234_connectivity/config");
    const QString nodeConfig = QStringLiteral("ha/test/binary_sensor/parklink/node_0A1B2C_occupancy/config");
    const auto station = backend.waitFor(stationConfig);
    const auto node = backend.waitFor(nodeConfig);
    QVERIFY(station && node);

    // One table row per discovery document, so the station and the node go through the same
    // checks.
    struct Expected {
        QJsonObject config;
        const char *deviceClass;
        const char *uniqueId;
        const char *deviceId;
        const char *stateKey;   // the boolean its template reads
    };
    for (const Expected &e : {Expected{station->json(), "connectivity", "parklink_station_1234_connectivity", "parklink_station_1234", "online"},
                              Expected{node->json(), "occupancy", "parklink_node_0A1B2C_occupancy", "parklink_node_0A1B2C", "occupied"}}) {
        QCOMPARE(e.config.value(QStringLiteral("device_class")).toString(), QLatin1String(e.deviceClass));
        QCOMPARE(e.config.value(QStringLiteral("unique_id")).toString(), QLatin1String(e.uniqueId));
        QCOMPARE(e.config.value(QStringLiteral("device")).toObject().value(QStringLiteral("identifiers")).toArray(),
                 QJsonArray{QLatin1String(e.deviceId)});
        // Checks only that the template reads the key; the wait below then shows the state topic
        // really publishes that key as true.
        QVERIFY(e.config.value(QStringLiteral("value_template")).toString().contains(QStringLiteral("value_json.") + QLatin1String(e.stateKey)));
        const auto state = backend.waitFor(e.config.value(QStringLiteral("state_topic")).toString(),
                                           [&e](const Message &m) { return m.json().value(QLatin1String(e.stateKey)).toBool(); });
        QVERIFY2(state, e.uniqueId);
        // Plain "online", or a status whose "online" the template reads.
        for (const QJsonValue &value : e.config.value(QStringLiteral("availability")).toArray()) {
            const QJsonObject availability = value.toObject();
            const bool templated = availability.value(QStringLiteral("value_template")).toString().contains(QStringLiteral("value_json.online"));
            QVERIFY2(backend.waitFor(availability.value(QStringLiteral("topic")).toString(), [templated](const Message &m) {
                return templated ? m.json().value(QStringLiteral("online")).toBool() : m.payload == "online";
            }), e.uniqueId);
        }
    }
    // The node's document lists three availability topics; the station's count is not checked.
    QCOMPARE(node->json().value(QStringLiteral("availability")).toArray().size(), 3);
    QCOMPARE(node->json().value(QStringLiteral("device")).toObject().value(QStringLiteral("via_device")).toString(),
             QStringLiteral("parklink_station_1234"));

    // Each device with its firmware version once known, again when it
    // changes.
    auto swVersion = [&backend](const QString &topic, const char *version) {
        return backend.waitFor(topic, [version](const Message &m) {
            return m.json().value(QStringLiteral("device")).toObject().value(QStringLiteral("sw_version")).toString() == QLatin1String(version);
        });
    };
    // The station's sw_version comes from the simulator's registration.
    QVERIFY(swVersion(stationConfig, "010210"));
    // A raw station lets the node's firmware be set exactly and then changed.
    RawStation raw(stationPort, QStringLiteral("5678"));
    raw.registration();
    const QString rawNodeConfig = QStringLiteral("ha/test/binary_sensor/parklink/node_0E0E0E_occupancy/config");
    raw.forward(QStringLiteral("0E0E0E"), 0xA8, QByteArray::fromHex("0101567807000000000000020500"));
    QVERIFY(swVersion(rawNodeConfig, "020500"));
    // Same node with different firmware: the discovery document must be published again with the
    // new version.
    raw.forward(QStringLiteral("0E0E0E"), 0xA8, QByteArray::fromHex("0101567807000000000000020600"));
    QVERIFY(swVersion(rawNodeConfig, "020600"));

    // A retained marker under the same prefix, published before the removal, so a later subscriber
    // can tell when retained delivery has reached it.
    publish(broker->port, QStringLiteral("ha/test/marker"), "here", true);
    publish(broker->port, QStringLiteral("parklink/gateway/gwtopics/homeassistant"), "remove");
    // In MQTT an empty retained payload deletes the retained message, which is how the documents
    // are taken away.
    for (const QString &config : {stationConfig, nodeConfig, rawNodeConfig})
        QVERIFY(backend.waitFor(config, [](const Message &m) { return m.payload.isEmpty(); }));
    // Subscribes after the removal; once the marker arrives plus 200 ms, no retained discovery
    // document may have come with it.
    const Subscriber late(broker->port, QStringLiteral("ha/#"));
    QVERIFY(late.waitFor(QStringLiteral("ha/test/marker")));
    QTest::qWait(200);
    QVERIFY(late.on(stationConfig).isEmpty() && late.on(nodeConfig).isEmpty());
    // The simulator is stopped before the gateway it is connected to.
    QCOMPARE(sim.stop(), 0);
    QVERIFY2(gateway->stop() == 0, gateway->output.constData());
}

// Each row is arguments, expected exit code and the exact output; BUSY stands for a port that only
// becomes known at run time.
void TestGatewayTopics::versionAndStartFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("parklink-gateway " PARKLINK_VERSION);
    QTest::newRow("port in use") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:BUSY")} << 69
                                 << QStringLiteral("parklink-gateway: cannot listen for stations on 127.0.0.1:BUSY: "
                                                   "The bound address is already in use");
    QTest::newRow("discovery prefix with a wildcard")
        << QStringList{QStringLiteral("--homeassistant-prefix"), QStringLiteral("ha/#")} << 64
        << QStringLiteral("parklink-gateway: \"homeassistantPrefix\" must be topic levels of letters, digits, '_' or '-' "
                          "between single '/', got \"ha/#\"");
    // The name is refused even though it would resolve: the listen setting must be an IP address.
    QTest::newRow("host name") << QStringList{QStringLiteral("--listen"), QStringLiteral("localhost:1")} << 69
                               << QStringLiteral("parklink-gateway: cannot listen for stations on localhost:1: "
                                                 "\"localhost\" is not an IP address");
}

// What the gateway prints and how it ends before it serves anything: its
// version, a setting it refuses, or why the stations' port cannot be opened.
void TestGatewayTopics::versionAndStartFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // Listens on a free port for the whole test function, so the port in use row finds it taken;
    // the other rows do not use it.
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::LocalHost));
    const QString port = QString::number(busy.serverPort());
    // The placeholder is replaced in the arguments here and in the expected output at the
    // comparison.
    args.replaceInStrings(QStringLiteral("BUSY"), port);
    Program program;
    // Every row gets a reachable broker, so only the setting under test can make the start fail.
    program.start(GATEWAY, args + QStringList{QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker->port)});
    // The gateway must end on its own within the limit; a row that left it serving would fail
    // here.
    QVERIFY(program.process.waitForFinished(MQTT_WAIT_MS));
    QCOMPARE(program.exitCode(), exitCode);
    // Joins what was already captured with what is still unread from the process, and trims the
    // trailing newline.
    QCOMPARE(QString::fromUtf8(program.output + program.process.readAll()).trimmed(), output.replace(QStringLiteral("BUSY"), port));
}

// A guiless main: the gateway tests need an event loop but no widgets.
QTEST_GUILESS_MAIN(TestGatewayTopics)
#include "tst_gateway_topics.moc"
