#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

#include <sys/socket.h>

#include "connrecorder.h"
#include "core/protocol/relay.h"
#include "mqttfixture.h"
#include "simframe.h"

// How the gateway delivers to the broker: states ahead of raw frames, an
// outbox on disk that carries changes through a broker outage and a gateway
// restart, and a stop that leaves every station it held offline. The
// gateway reaches the broker through a relay of the test's own, so that the
// broker can vanish or stall for the gateway while the back-end stays
// subscribed.

namespace {

const QString GATEWAY = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gateway/parklink-gateway");
const QString SIM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
const QString GATEWAY_NAME = QStringLiteral("gwdelivery");

// A TCP relay to the broker on a port of its own: cut() ends its
// connections and refuses new ones until restore(); stall() stops taking
// what the gateway sends until resume().
class BrokerRelay : public QObject
{
public:
    BrokerRelay(quint16 brokerPort) : brokerPort(brokerPort), port(connFreeTcpPort())
    {
        connect(&server, &QTcpServer::newConnection, this, &BrokerRelay::accept);
        restore();
    }
    ~BrokerRelay() override { cut(); }

    void cut()
    {
        server.close();
        const QList<QTcpSocket *> all = std::exchange(sockets, {});
        for (QTcpSocket *socket : all) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
    // Connections take the listener's small receive buffer, so that a
    // stalled relay holds back the gateway's writes soon.
    bool restore()
    {
        if (!server.listen(QHostAddress::LocalHost, port))
            return false;
        const int size = STALLED_BUFFER;
        return ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0;
    }

    void stall()
    {
        stalled = true;
        for (QTcpSocket *socket : sockets)
            socket->setReadBufferSize(STALLED_BUFFER);
    }
    void resume()
    {
        stalled = false;
        for (QTcpSocket *socket : sockets) {
            socket->setReadBufferSize(0);
            forward(socket);
        }
    }

    quint16 brokerPort;
    quint16 port;

private:
    // Small, so that a stalled broker soon stops the gateway's writes.
    static constexpr int STALLED_BUFFER = 4096;

    void accept()
    {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            auto *upstream = new QTcpSocket;
            upstream->connectToHost(QHostAddress::LocalHost, brokerPort);
            client->setProperty("peer", QVariant::fromValue<QObject *>(upstream));
            upstream->setProperty("peer", QVariant::fromValue<QObject *>(client));
            sockets << client << upstream;
            if (stalled)
                client->setReadBufferSize(STALLED_BUFFER);
            for (QTcpSocket *socket : {client, upstream}) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { forward(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
            }
        }
    }

    void forward(QTcpSocket *from)
    {
        auto *to = qobject_cast<QTcpSocket *>(from->property("peer").value<QObject *>());
        // The gateway's side waits while stalled; the broker's answers flow.
        if (to == nullptr || (stalled && to->peerPort() == brokerPort))
            return;
        to->write(from->readAll());
    }

    void drop(QTcpSocket *socket)
    {
        auto *peer = qobject_cast<QTcpSocket *>(socket->property("peer").value<QObject *>());
        sockets.removeAll(socket);
        sockets.removeAll(peer);
        socket->deleteLater();
        if (peer != nullptr) {
            peer->setProperty("peer", QVariant());
            peer->disconnectFromHost();
            peer->deleteLater();
        }
    }

    QTcpServer server;
    QList<QTcpSocket *> sockets;
    bool stalled = false;
};

bool isOnline(const Message &message)
{
    return message.json().value(QStringLiteral("online")).toBool();
}

QStringList parkingStates(const Subscriber &backend, const QString &node)
{
    QStringList states;
    for (const Message &m : backend.on(QStringLiteral("parklink/node/%1/parking").arg(node)))
        states << m.json().value(QStringLiteral("state")).toString();
    return states;
}

bool said(const Program &program, const QString &text)
{
    QDeadlineTimer deadline(MQTT_WAIT_MS);
    while (!deadline.hasExpired()) {
        if (QString::fromUtf8(program.output).contains(text))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// SIGTERM, with the test's event loop (and so the relay) running meanwhile.
int terminate(Program *program)
{
    program->process.terminate();
    QDeadlineTimer deadline(MQTT_WAIT_MS);
    while (program->running() && !deadline.hasExpired())
        QTest::qWait(20);
    return program->stop();
}

} // namespace

class TestGatewayDelivery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changesCrossAnOutageAndARestartInOrder();
    void stopUnderLoadLeavesEveryStationOffline();
    void rawFramesOnlyWhenAsked();
    void silentStationAndNodeGoOffline();
    void reportsCloseTogetherDoNotMakeAStationSilent();

private:
    std::unique_ptr<Program> startGateway(const QStringList &extra = {});
    void startSim(Program *sim, const QStringList &args);

    std::unique_ptr<Broker> broker;
    std::unique_ptr<BrokerRelay> relay;
    std::unique_ptr<QTemporaryDir> stateDir;
    quint16 stationPort = 0;
};

void TestGatewayDelivery::initTestCase()
{
    QVERIFY2(QFileInfo(GATEWAY).isExecutable(), qPrintable(GATEWAY + QStringLiteral(" is not built")));
    QVERIFY2(QFileInfo(SIM).isExecutable(), qPrintable(SIM + QStringLiteral(" is not built")));
}

void TestGatewayDelivery::init()
{
    broker = std::make_unique<Broker>(connFreeTcpPort());
    QVERIFY(broker->start());
    relay = std::make_unique<BrokerRelay>(broker->port);
    stateDir = std::make_unique<QTemporaryDir>();
    stationPort = connFreeTcpPort();
}

void TestGatewayDelivery::cleanup()
{
    relay.reset();
    broker.reset();
}

std::unique_ptr<Program> TestGatewayDelivery::startGateway(const QStringList &extra)
{
    auto gateway = std::make_unique<Program>();
    gateway->start(GATEWAY, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                        QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(relay->port),
                                        QStringLiteral("--name"), GATEWAY_NAME, QStringLiteral("--state-dir"), stateDir->path()}
                                + extra);
    waitForPort(stationPort);
    return gateway;
}

void TestGatewayDelivery::startSim(Program *sim, const QStringList &args)
{
    sim->start(SIM, QStringList{QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                QStringLiteral("-q")} + args);
}

// A node changes while the broker is out of reach, the gateway is stopped
// and started again meanwhile, and changes go on: once the broker is back
// the back-end gets every change once and in order, and the station's
// offline and online again, with the time it was first seen kept; the
// gateway's own status goes ahead of what it held.
void TestGatewayDelivery::changesCrossAnOutageAndARestartInOrder()
{
    Subscriber backend(broker->port);
    auto gateway = startGateway();
    Program sim;
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--node"), QStringLiteral("0A1B2C@1234"),
                    QStringLiteral("--report-period"), QStringLiteral("500"), QStringLiteral("--node-heartbeat"), QStringLiteral("0"),
                    QStringLiteral("--parking"),
                    QStringLiteral("0A1B2C=occupied@1000,free@4000,occupied@7000,free@10000,occupied@13000")});
    QVERIFY(backend.waitFor(QStringLiteral("parklink/node/0A1B2C/parking")));
    relay->cut();

    const QString free = QStringLiteral("node 0A1B2C via station 1234: %1").arg(QString::fromUtf8("无车"));
    QVERIFY(said(*gateway, free));
    QCOMPARE(terminate(gateway.get()), 0);
    gateway = startGateway();
    QVERIFY(said(*gateway, free));   // the second change after the restart
    relay->restore();

    QVERIFY(backend.waitFor(QStringLiteral("parklink/node/0A1B2C/parking"), [&backend](const Message &) {
        return parkingStates(backend, QStringLiteral("0A1B2C")).size() >= 5;
    }));
    QCOMPARE(parkingStates(backend, QStringLiteral("0A1B2C")),
             (QStringList{QStringLiteral("occupied"), QStringLiteral("free"), QStringLiteral("occupied"), QStringLiteral("free"),
                          QStringLiteral("occupied")}));

    QStringList statuses;
    QSet<QString> firstSeen;
    for (const Message &m : backend.on(QStringLiteral("parklink/station/1234/status"))) {
        const QString word = isOnline(m) ? QStringLiteral("online") : QStringLiteral("offline");
        if (statuses.isEmpty() || statuses.last() != word)
            statuses << word;
        firstSeen << m.json().value(QStringLiteral("firstSeen")).toString();
    }
    QCOMPARE(statuses, (QStringList{QStringLiteral("online"), QStringLiteral("offline"), QStringLiteral("online")}));
    QCOMPARE(firstSeen.size(), 1);

    // The gateway said it was online again before the changes it held.
    const QString gatewayStatus = QStringLiteral("parklink/gateway/%1/status").arg(GATEWAY_NAME);
    int parkingBefore = 0;
    int onlineSeen = 0;
    for (const Message &m : qAsConst(backend.messages)) {
        if (m.topic == gatewayStatus && m.payload == "online" && ++onlineSeen == 2)
            break;
        parkingBefore += m.topic.endsWith(QLatin1String("/parking")) ? 1 : 0;
    }
    QCOMPARE(onlineSeen, 2);
    QCOMPARE(parkingBefore, 1);
    QCOMPARE(terminate(gateway.get()), 0);
}

// Stations report fast with raw frames on while the broker is out of
// reach and then stalls: the gateway sheds frames and counts them, says how
// far behind its states are, and a stop right after the stall ends leaves
// every station retained offline.
void TestGatewayDelivery::stopUnderLoadLeavesEveryStationOffline()
{
    const int stationCount = 6;
    auto stationId = [](int i) { return QStringLiteral("%1").arg(0x2000 + i, 4, 16, QLatin1Char('0')).toUpper(); };
    Subscriber backend(broker->port);
    auto gateway = startGateway({QStringLiteral("--frames")});
    QStringList args{QStringLiteral("--report-period"), QStringLiteral("300"), QStringLiteral("--node-heartbeat"),
                     QStringLiteral("300")};
    for (int i = 0; i < stationCount; ++i) {
        const QString station = stationId(i);
        args << QStringLiteral("--station") << station << QStringLiteral("--node")
             << QStringLiteral("%1@%2").arg(0x0B0000 + i, 6, 16, QLatin1Char('0')).toUpper().arg(station);
    }
    Program sim;
    startSim(&sim, args);
    QVERIFY(backend.waitFor(QStringLiteral("parklink/frames/station/2000")));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/%1/status").arg(stationId(stationCount - 1)), isOnline));

    relay->cut();
    QTest::qWait(2000);
    QVERIFY(relay->restore());
    const auto stats = backend.waitFor(QStringLiteral("parklink/gateway/%1/stats").arg(GATEWAY_NAME), [](const Message &m) {
        return m.json().value(QStringLiteral("drops")).toObject().value(QStringLiteral("frames")).toDouble() > 0;
    });
    QVERIFY2(stats, "frames that could not go out were not counted");
    const QJsonObject figures = stats->json();
    for (const char *key : {"statesQueued", "oldestStateAgeMs", "overloaded"})
        QVERIFY2(figures.contains(QLatin1String(key)), key);
    QCOMPARE(figures.value(QStringLiteral("drops")).toObject().value(QStringLiteral("states")).toDouble(), 0.0);

    relay->stall();
    QTest::qWait(3000);
    relay->resume();
    QCOMPARE(terminate(gateway.get()), 0);
    sim.stop();
    Subscriber late(broker->port);
    for (int i = 0; i < stationCount; ++i) {
        const QString topic = QStringLiteral("parklink/station/%1/status").arg(stationId(i));
        const auto status = late.waitFor(topic);
        QVERIFY2(status && !isOnline(*status), qPrintable(topic));
    }
}

// Without --frames only states reach the broker, not the frames behind them.
void TestGatewayDelivery::rawFramesOnlyWhenAsked()
{
    Subscriber backend(broker->port);
    auto gateway = startGateway();
    Program sim;
    startSim(&sim, {QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--report-period"), QStringLiteral("200"),
                    QStringLiteral("--exit-after"), QStringLiteral("1500")});
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), [](const Message &m) { return !isOnline(m); }));
    for (const Message &m : backend.messages)
        QVERIFY2(!m.topic.startsWith(QStringLiteral("parklink/frames/")), qPrintable(m.topic));
    QCOMPARE(terminate(gateway.get()), 0);
}

// A station that stops talking while its connection stays open: offline
// with the reason once three of its reporting intervals have passed, and
// its connection closed; its node goes offline after its own time limit.
void TestGatewayDelivery::silentStationAndNodeGoOffline()
{
    Subscriber backend(broker->port);
    auto gateway = startGateway({QStringLiteral("--node-timeout"), QStringLiteral("2")});
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, stationPort);
    QVERIFY(station.waitForConnected(MQTT_WAIT_MS));
    const QByteArray heartbeat = buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12,
                                                  QByteArray::fromHex("0178192d" "1a0c0d120000"));
    const QByteArray parking = buildDeviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0x81, QByteArray::fromHex("01000001" "000000" "0003"));
    station.write(heartbeat);
    station.write(buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x60,
                                   Relay::forwardData(QByteArray::fromHex("02" "a5" "000000"), parking)));
    QTest::qWait(300);
    station.write(heartbeat);

    const auto nodeOnline = backend.waitFor(QStringLiteral("parklink/node/0A1B2C/status"), isOnline);
    QVERIFY(nodeOnline);
    QVERIFY(nodeOnline->json().contains(QStringLiteral("lastSeen")));
    const auto silent = backend.waitFor(QStringLiteral("parklink/station/1234/status"), [](const Message &m) { return !isOnline(m); });
    QVERIFY(silent);
    QVERIFY2(silent->json().value(QStringLiteral("reason")).toString().startsWith(QStringLiteral("silent for")),
             silent->payload.constData());
    QVERIFY(station.state() == QAbstractSocket::UnconnectedState || station.waitForDisconnected(MQTT_WAIT_MS));
    const auto nodeGone = backend.waitFor(QStringLiteral("parklink/node/0A1B2C/status"), [](const Message &m) { return !isOnline(m); });
    QVERIFY(nodeGone);
    QVERIFY(nodeGone->json().value(QStringLiteral("reason")).toString().startsWith(QStringLiteral("silent for")));
    QCOMPARE(nodeGone->json().value(QStringLiteral("lastSeen")), nodeOnline->json().value(QStringLiteral("lastSeen")));
    QCOMPARE(terminate(gateway.get()), 0);
}

// Two heartbeats a few milliseconds apart (a retry, or a backlog the gateway
// reads in one go) and then one a second: the station keeps talking, so it
// stays online and connected, however short the gap it was first heard at.
void TestGatewayDelivery::reportsCloseTogetherDoNotMakeAStationSilent()
{
    Subscriber backend(broker->port);
    auto gateway = startGateway();
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, stationPort);
    QVERIFY(station.waitForConnected(MQTT_WAIT_MS));
    const QByteArray heartbeat = buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12,
                                                  QByteArray::fromHex("0178192d" "1a0c0d120000"));
    station.write(heartbeat);
    QTest::qWait(5);
    station.write(heartbeat);
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));
    for (int second = 0; second < 4; ++second) {
        QTest::qWait(1000);
        station.write(heartbeat);
    }
    QTest::qWait(1000);
    QCOMPARE(station.state(), QAbstractSocket::ConnectedState);
    for (const Message &status : backend.on(QStringLiteral("parklink/station/1234/status")))
        QVERIFY2(isOnline(status), status.payload.constData());
    QCOMPARE(terminate(gateway.get()), 0);
}

QTEST_GUILESS_MAIN(TestGatewayDelivery)
#include "tst_gateway_delivery.moc"
