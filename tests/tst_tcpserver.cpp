/*
 * Tests run KTTcpServer on a loopback port with a KTStationResponder, and drive it with Station
 * objects, each a QTcpSocket that appends everything it reads. init starts a fresh server watched
 * by a ConnRecorder, and cleanup closes the stations before it stops the server. connectStation
 * connects one station and waits for its connected line, so later steps know the server has
 * registered it. The tests cover reply routing, broadcast and targeted sends, stop, bind failures,
 * split heartbeats from 100 stations, and one station's damaged frame.
 */
#include <QtTest>

#include <QRandomGenerator>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include "connection/ktframecutter.h"
#include "connection/ktstationresponder.h"
#include "connection/kttcpserver.h"
#include "connrecorder.h"
#include "faketransport.h"

namespace {
QByteArray stationHeartbeat(const QString &id, char seq)
{
    // A station heartbeat with code 0x12 and a single sequence byte.
    return FakeTransport::deviceFrame(DEVICE_STATION, id, 0x12, QByteArray(1, seq));
}

// What a station gets back for its heartbeat: its own sequence byte under
// the host's header.
QByteArray heartbeatAnswer(const QString &id, char seq)
{
    FrameStruct frame;
    frame.type = DEVICE_STATION;
    frame.id = id;
    frame.code = 0x12;
    frame.data = QByteArray(1, seq);
    // Uses the same type, id, code and data as the heartbeat, framed by
    // ProtocolParser::buildFrame; tests compare station input against this.
    return ProtocolParser::buildFrame(frame);
}

// A station connected to the server under test, keeping what it receives.
struct Station {
    QTcpSocket socket;
    QByteArray received;

    Station()
    {
        // The lambda keeps this, so a Station must never move; the vector stores unique_ptr for
        // that reason.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    }
    QString key() const
    {
        // The station's local port is the remote port the server sees, so this matches the key in
        // the server's events.
        return QStringLiteral("127.0.0.1:%1").arg(socket.localPort());
    }
};
} // namespace

// The TCP server transport with real stations connecting over loopback,
// answering their reports as a host that runs it by itself has it do.
class TestTcpServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectAndDisconnectCarryClientKey_data();
    void connectAndDisconnectCarryClientKey();
    void reportAnsweredToItsSenderOnly();
    void sendReachesEveryClient();
    void sendToReachesOneClientOnly();
    void stopDropsEveryClient();
    void startFailsOnBusyPort();
    void manyStationsWithSplitHeartbeats();
    void damagedFrameHoldsUpOnlyItsOwnStation();

private:
    Station *connectStation();

    QScopedPointer<KTTcpServer> server;
    QScopedPointer<ConnRecorder> recorder;
    // Heap-held, so pointers returned by connectStation and each lambda's this stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Station>> stations;
};

void TestTcpServer::init()
{
    server.reset(new KTTcpServer);
    server->stop(); // before any start: harmless
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(connFreeTcpPort());
    server->setResponder(KTStationResponder());
    recorder.reset(new ConnRecorder(server.data()));
    // Every test begins with the server already listening and the recorder attached.
    QVERIFY(server->start());
}

void TestTcpServer::cleanup()
{
    // Stations close their sockets while the server still runs; the recorder is destroyed before
    // the server it watches.
    stations.clear();
    server->stop();
    recorder.reset();
    server.reset();
    connFlushDeletes();
}

Station *TestTcpServer::connectStation()
{
    // The station is stored before connecting, so even a failed one is released in cleanup.
    stations.push_back(std::make_unique<Station>());
    Station *station = stations.back().get();
    station->socket.connectToHost(QHostAddress::LocalHost, quint16(server->getPort()));
    if (!station->socket.waitForConnected(5000))
        return nullptr;
    const QString connected = QStringLiteral("connected ") + station->key();
    QDeadlineTimer deadline(5000);
    // Polls every 10 ms for up to five seconds for the server's connected line for this station's
    // key; nullptr if it never shows.
    while (!recorder->events.contains(connected) && !deadline.hasExpired())
        QTest::qWait(10);
    return recorder->events.contains(connected) ? station : nullptr;
}

void TestTcpServer::connectAndDisconnectCarryClientKey_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("one address") << QStringLiteral("127.0.0.1");
    // An IPv4 client still gets an IPv4 key from a dual-stack server.
    QTest::newRow("every interface") << QString();
}

void TestTcpServer::connectAndDisconnectCarryClientKey()
{
    QFETCH(QString, address);
    server->setAddress(address);
    QVERIFY(server->start()); // a second start replaces the first server
    Station *station = connectStation();
    QVERIFY(station != nullptr);
    const QString key = station->key();
    QCOMPARE(recorder->events, QStringList {QStringLiteral("connected ") + key});
    station->socket.disconnectFromHost();
    QTRY_COMPARE(recorder->events.value(1), QStringLiteral("disconnected ") + key);
    // Gone clients get nothing more.
    server->sendData(QByteArray::fromHex("ABAB00123452000074"));
    QCOMPARE(recorder->events.size(), 2);
}

void TestTcpServer::reportAnsweredToItsSenderOnly()
{
    Station *sender = connectStation();
    Station *other = connectStation();
    QVERIFY(sender && other);
    recorder->events.clear();

    const QString id = QStringLiteral("1234");
    sender->socket.write(stationHeartbeat(id, 0x05));
    const QByteArray answer = QByteArray::fromHex("ABAB0012341200013005");
    // Waits until the sender holds exactly the answer. The recorder must then show data, frame and
    // sent, in that order, all for the sender's key.
    QTRY_COMPARE(sender->received, answer);
    const QString key = sender->key();
    const QStringList expected {
        ConnRecorder::dataLine(key, stationHeartbeat(id, 0x05)),
        ConnRecorder::frameLine(key, DEVICE_STATION, id, 0x12),
        ConnRecorder::sentLine(key, answer),
    };
    QCOMPARE(recorder->events, expected);
    // Gives a reply sent to the wrong client 100 ms to arrive before checking that other got
    // nothing.
    QTest::qWait(100);
    QVERIFY(other->received.isEmpty());
}

void TestTcpServer::sendReachesEveryClient()
{
    Station *first = connectStation();
    Station *second = connectStation();
    QVERIFY(first && second);
    recorder->events.clear();

    const QByteArray command = QByteArray::fromHex("ABAB00123452000074");
    server->sendData(command);
    QStringList expected {ConnRecorder::sentLine(first->key(), command),
                          ConnRecorder::sentLine(second->key(), command)};
    // The order of clients in a broadcast is not fixed, so both lists are sorted before comparing.
    expected.sort();
    recorder->events.sort();
    QCOMPARE(recorder->events, expected);
    QTRY_COMPARE(first->received, command);
    QTRY_COMPARE(second->received, command);
}

void TestTcpServer::sendToReachesOneClientOnly()
{
    Station *target = connectStation();
    Station *other = connectStation();
    QVERIFY(target && other);
    recorder->events.clear();

    const QByteArray command = QByteArray::fromHex("ABAB00123452000074");
    QVERIFY(server->sendTo(target->key(), command));
    QCOMPARE(recorder->events, QStringList{ConnRecorder::sentLine(target->key(), command)});
    QTRY_COMPARE(target->received, command);
    // A key that matches no connected client returns false.
    QVERIFY(!server->sendTo(QStringLiteral("127.0.0.1:1"), command));
    const QString gone = target->key();
    target->socket.disconnectFromHost();
    QTRY_VERIFY(recorder->events.contains(QStringLiteral("disconnected ") + gone));
    // Once the server has logged the disconnect, the old key is refused as well.
    QVERIFY(!server->sendTo(gone, command));
    QTest::qWait(100);
    QVERIFY(other->received.isEmpty());
}

void TestTcpServer::stopDropsEveryClient()
{
    Station *first = connectStation();
    Station *second = connectStation();
    QVERIFY(first && second);
    recorder->events.clear();

    // Compared without waiting, so stop() must emit one disconnected per client before it returns.
    server->stop();
    QStringList expected {QStringLiteral("disconnected ") + first->key(),
                          QStringLiteral("disconnected ") + second->key()};
    expected.sort();
    recorder->events.sort();
    QCOMPARE(recorder->events, expected);
    // The released sockets are gone for good: nothing reaches them or us.
    connFlushDeletes();
    server->sendData(QByteArray::fromHex("ABAB00123452000074"));
    server->stop();
    QCOMPARE(recorder->events.size(), 2);
    // The stations see the server close their sockets.
    QTRY_COMPARE(first->socket.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(second->socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(first->received.isEmpty() && second->received.isEmpty());
}

// A busy port, or an address that is not one (rather than every interface
// in its place).
void TestTcpServer::startFailsOnBusyPort()
{
    KTTcpServer rival;
    rival.setAddress(QStringLiteral("127.0.0.1"));
    rival.setPort(server->getPort());
    // A second server on a port already in use cannot start.
    QVERIFY(!rival.start());
    rival.stop();
    KTTcpServer named;
    named.setAddress(QStringLiteral("localhost"));
    named.setPort(connFreeTcpPort());
    QVERIFY(!named.start());
    named.stop();
}

void TestTcpServer::manyStationsWithSplitHeartbeats()
{
    constexpr int stationCount = 100;
    constexpr int heartbeats = 50;
    // A fresh seed each run, printed so a failing split can be replayed by fixing the seed.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("random seed %u", seed);

    std::vector<QList<QByteArray>> chunks(stationCount);
    std::vector<QByteArray> answers(stationCount);
    for (int i = 0; i < stationCount; ++i) {
        // All 100 stations connect without waiting; the wait below accepts once 100 events, the
        // connected lines, are logged.
        stations.push_back(std::make_unique<Station>());
        stations.back()->socket.connectToHost(QHostAddress::LocalHost, quint16(server->getPort()));
        // The id is i + 1 as four upper-case hex digits, e.g. i = 9 gives "000A".
        const QString id = QStringLiteral("%1").arg(i + 1, 4, 16, QLatin1Char('0')).toUpper();
        QByteArray stream;
        for (int seq = 0; seq < heartbeats; ++seq) {
            stream += stationHeartbeat(id, char(seq));
            answers[size_t(i)] += heartbeatAnswer(id, char(seq));
        }
        for (int pos = 0; pos < stream.size();) {
            // bounded(15) yields 0 to 14, so chunks are 1 to 15 bytes; mid clips the last chunk to
            // what is left.
            const int length = 1 + random.bounded(15);
            chunks[size_t(i)].append(stream.mid(pos, length));
            pos += length;
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorder->events.size(), stationCount, 60000);

    // Round by round, so that the server reads frames in pieces.
    for (bool more = true; more;) {
        // Each round writes at most one chunk per station, flushes it and processes events. The
        // loop ends after a round in which every list was already empty.
        more = false;
        for (int i = 0; i < stationCount; ++i) {
            QList<QByteArray> &pending = chunks[size_t(i)];
            if (pending.isEmpty())
                continue;
            stations[size_t(i)]->socket.write(pending.takeFirst());
            stations[size_t(i)]->socket.flush();
            more = true;
        }
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < stationCount; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(stations[size_t(i)]->received, answers[size_t(i)], 30000);
}

void TestTcpServer::damagedFrameHoldsUpOnlyItsOwnStation()
{
    Station *noisy = connectStation();
    Station *clean = connectStation();
    QVERIFY(noisy && clean);
    recorder->events.clear();

    const QString noisyId = QStringLiteral("1234");
    const QString cleanId = QStringLiteral("5678");
    // The damaged heartbeat and two good ones go out in a single write from the same station.
    noisy->socket.write(connDamagedLength(stationHeartbeat(noisyId, 0x01), 0xC8) + stationHeartbeat(noisyId, 0x02)
                        + stationHeartbeat(noisyId, 0x03));
    noisy->socket.flush();
    clean->socket.write(stationHeartbeat(cleanId, 0x04));
    // The clean station is answered without waiting for the noisy station's gap.
    QTRY_COMPARE(clean->received, heartbeatAnswer(cleanId, 0x04));
    // The noisy station's own heartbeats follow once its line is quiet,
    // answered in order.
    QTRY_COMPARE_WITH_TIMEOUT(noisy->received, heartbeatAnswer(noisyId, 0x02) + heartbeatAnswer(noisyId, 0x03),
                              connRecoveryWaitMs(KTFrameCutter::NETWORK_QUIET_GAP_MS));
    const QString cleanAnswered = ConnRecorder::sentLine(clean->key(), heartbeatAnswer(cleanId, 0x04));
    const QString noisyFrame = ConnRecorder::frameLine(noisy->key(), DEVICE_STATION, noisyId, 0x12);
    // The clean station's reply is logged before the noisy station's first frame event.
    QVERIFY(recorder->events.indexOf(cleanAnswered) < recorder->events.indexOf(noisyFrame));
    // The damaged heartbeat yields no frame event; only the two intact ones are counted.
    QCOMPARE(recorder->events.count(noisyFrame), 2);
}

QTEST_GUILESS_MAIN(TestTcpServer)
#include "tst_tcpserver.moc"
