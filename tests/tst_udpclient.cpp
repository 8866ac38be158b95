/*
 * Exercises KTUdpClient against a QUdpSocket bound on loopback that plays the remote peer, with a
 * ConnRecorder turning the client's signals into text lines that each test compares. init aims a
 * fresh client at the peer's port and starts it. The peer learns the client's address and port
 * only from the client's first datagram, so every test that sends toward the client calls
 * introduce first. The cases cover frame cutting within and across datagrams, datagrams from a
 * foreign port, stopping from a frame handler, recovery after a damaged length, a socket error
 * seen through KTConnectionManager, and keep-alive frames.
 */
#include <QtTest>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "connection/ktconnectionmanager.h"
#include "connection/ktframecutter.h"
#include "connection/ktudpclient.h"
#include "connrecorder.h"
#include "faketransport.h"

namespace {
// Lines in the datagramsFromPeer table carry this key, and the test replaces it with key(). QtTest
// runs the data function before init binds the peer, so the port is unknown while the table is
// built.
const QString peerKey = QStringLiteral("PEER");

// Every node frame in these tests comes from the same node ID, so only the function code and the
// payload differ between them.
QByteArray nodeFrame(unsigned char code, const char *hexData)
{
    return FakeTransport::deviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), code, QByteArray::fromHex(hexData));
}
} // namespace

// The UDP transport against a QUdpSocket on loopback playing the peer.
class TestUdpClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void datagramsFromPeer_data();
    void datagramsFromPeer();
    void datagramFromOtherPortDropped();
    void stopFromFrameHandlerEndsDelivery();
    void damagedFrameGivesWayWhenLineGoesQuiet();
    void socketErrorLosesTheLink();
    void keepAliveFrame_data();
    void keepAliveFrame();
    void keepAliveOncePerTick();

private:
    // The client's first datagram tells the peer where it listens.
    bool introduce();
    QString key() const;

    QScopedPointer<QUdpSocket> peer;
    QScopedPointer<KTUdpClient> client;
    QScopedPointer<ConnRecorder> recorder;
    QHostAddress clientAddress;
    quint16 clientPort = 0;
};

void TestUdpClient::init()
{
    // Port 0 lets the system pick a free loopback port, which then becomes the client's target.
    peer.reset(new QUdpSocket);
    QVERIFY(peer->bind(QHostAddress(QHostAddress::LocalHost), 0));
    client.reset(new KTUdpClient);
    client->stop(); // before any start: harmless
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(peer->localPort());
    // The recorder is attached before the pre-start send, so any event that send caused would fail
    // the check below.
    recorder.reset(new ConnRecorder(client.data()));
    client->sendData(QByteArray::fromHex("01")); // before start: harmless
    QVERIFY(recorder->events.isEmpty());
    QVERIFY(client->start());
}

void TestUdpClient::cleanup()
{
    // Stopping twice checks that a second stop on a stopped client is tolerated. The recorder is
    // reset first so it no longer observes the client while the client and the peer are destroyed.
    client->stop();
    client->stop();
    recorder.reset();
    client.reset();
    peer.reset();
    connFlushDeletes();
}

bool TestUdpClient::introduce()
{
    // An empty block goes out as an empty datagram.
    client->sendData(QByteArray());
    // If the peer hears nothing within five seconds, introduce returns false and the caller's
    // QVERIFY fails.
    if (!peer->waitForReadyRead(5000))
        return false;
    const QNetworkDatagram hello = peer->receiveDatagram();
    clientAddress = hello.senderAddress();
    clientPort = quint16(hello.senderPort());
    // The empty send must appear as exactly one sent line for this link. The events are then
    // cleared so each test compares only what follows the introduction.
    const bool reported = recorder->events == QStringList {ConnRecorder::sentLine(key(), QByteArray())};
    recorder->events.clear();
    return hello.data().isEmpty() && reported;
}

QString TestUdpClient::key() const
{
    // The key that recorder lines carry for this link: the target address and the peer's port.
    return QStringLiteral("127.0.0.1:%1").arg(peer->localPort());
}

void TestUdpClient::datagramsFromPeer_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("expected");

    const QByteArray heartbeat = nodeFrame(0xA2, "0102");
    const QByteArray report = nodeFrame(0xA4, "03");
    // One dataLine for each non-empty datagram as it arrives, then one frameLine for each complete
    // node frame, in arrival order.
    QTest::newRow("two node frames in one datagram")
        << QList<QByteArray> {heartbeat + report}
        << QStringList {ConnRecorder::dataLine(peerKey, heartbeat + report),
                        ConnRecorder::frameLine(peerKey, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2),
                        ConnRecorder::frameLine(peerKey, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA4)};
    const QByteArray station =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    // A station frame is reported as bytes but yields no frameLine.
    QTest::newRow("station frame: bytes only")
        << QList<QByteArray> {station} << QStringList {ConnRecorder::dataLine(peerKey, station)};
    // Cutting after four bytes gives two data lines, and the frame line comes only once the second
    // half completes the frame.
    QTest::newRow("frame split over two datagrams")
        << QList<QByteArray> {heartbeat.left(4), heartbeat.mid(4)}
        << QStringList {ConnRecorder::dataLine(peerKey, heartbeat.left(4)),
                        ConnRecorder::dataLine(peerKey, heartbeat.mid(4)),
                        ConnRecorder::frameLine(peerKey, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2)};
    // The empty datagram produces no data line at all.
    QTest::newRow("empty datagram ignored")
        << QList<QByteArray> {QByteArray(), report}
        << QStringList {ConnRecorder::dataLine(peerKey, report),
                        ConnRecorder::frameLine(peerKey, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA4)};
}

void TestUdpClient::datagramsFromPeer()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QStringList, expected);

    QVERIFY(introduce());
    for (const QByteArray &datagram : datagrams)
        peer->writeDatagram(datagram, clientAddress, clientPort);
    expected.replaceInStrings(peerKey, key());
    // QTRY_COMPARE keeps polling while the event loop delivers the datagrams, which arrive
    // asynchronously.
    QTRY_COMPARE(recorder->events, expected);
}

void TestUdpClient::datagramFromOtherPortDropped()
{
    QVERIFY(introduce());
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Half a frame first: it must not be completed by the peer's bytes.
    const QByteArray forged = nodeFrame(0x82, "01");
    // The stranger's first eight bytes start a frame. If they were kept, the genuine frame below
    // would be appended to them and misread, so the expected lines name only the peer's datagram.
    stranger.writeDatagram(forged.left(8), clientAddress, clientPort);
    stranger.writeDatagram(forged, clientAddress, clientPort);
    // The pause gives the stranger's datagrams time to arrive, and to be dropped, before the
    // peer's datagram goes out.
    QTest::qWait(100);
    const QByteArray genuine = nodeFrame(0xA2, "0102");
    peer->writeDatagram(genuine, clientAddress, clientPort);
    const QStringList expected {
        ConnRecorder::dataLine(key(), genuine),
        ConnRecorder::frameLine(key(), DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2),
    };
    QTRY_COMPARE(recorder->events, expected);
}

// A receiver that stops the transport on a frame gets none of the frames
// behind it in the same datagram, nor the one held half-way.
void TestUdpClient::stopFromFrameHandlerEndsDelivery()
{
    QVERIFY(introduce());
    connect(client.data(), &KTAbstractConnection::sigGetFrame, client.data(), [this] { client->stop(); });
    // Two whole frames plus the first five bytes of a third, all in one datagram.
    const QByteArray datagram = nodeFrame(0xA2, "0102") + nodeFrame(0xA4, "03") + nodeFrame(0xA6, "04").left(5);
    peer->writeDatagram(datagram, clientAddress, clientPort);
    const QStringList expected {
        ConnRecorder::dataLine(key(), datagram),
        ConnRecorder::frameLine(key(), DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2),
    };
    QTRY_COMPARE(recorder->events, expected);
    // Waiting past the quiet gap checks that the held five-byte tail is not delivered later
    // either.
    QTest::qWait(KTFrameCutter::NETWORK_QUIET_GAP_MS + 200);
    QCOMPARE(recorder->events, expected);
}

void TestUdpClient::damagedFrameGivesWayWhenLineGoesQuiet()
{
    QVERIFY(introduce());
    const QByteArray heartbeat = nodeFrame(0xA2, "0102");
    const QByteArray report = nodeFrame(0xA4, "03");
    // A frame's end is no datagram's end: the heartbeat comes in two.
    const QList<QByteArray> datagrams {connDamagedLength(heartbeat, 0xFF) + heartbeat.left(5),
                                       heartbeat.mid(5) + report};
    // Each datagram is reported as received before any frame. Both good frames follow only after
    // the damaged start gives way once the line goes quiet.
    QStringList expected;
    for (const QByteArray &datagram : datagrams) {
        peer->writeDatagram(datagram, clientAddress, clientPort);
        expected << ConnRecorder::dataLine(key(), datagram);
    }
    expected << ConnRecorder::frameLine(key(), DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2)
             << ConnRecorder::frameLine(key(), DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA4);
    // The timeout comes from connRecoveryWaitMs applied to the quiet gap, because recovery waits
    // for that silence.
    QTRY_COMPARE_WITH_TIMEOUT(recorder->events, expected, connRecoveryWaitMs(KTFrameCutter::NETWORK_QUIET_GAP_MS));
}

void TestUdpClient::socketErrorLosesTheLink()
{
    auto *transport = new KTUdpClient;
    transport->setTargetIp(QStringLiteral("127.0.0.1"));
    transport->setTargetPort(0); // no datagram can go there
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    manager.setConn(transport);
    QVERIFY(manager.open());
    // This send toward port 0 fails on the socket, and the manager reports the lost link.
    manager.sendData(QByteArray::fromHex("01"));
    const QString prefix = QStringLiteral("3 lost 127.0.0.1:0 网络出错：");
    // value(0) yields an empty string while nothing has been recorded, so the check keeps polling.
    // On failure the message prints every recorded line.
    QTRY_VERIFY2(recorder.events.value(0).startsWith(prefix), qPrintable(recorder.events.join(QLatin1Char('\n'))));
    QVERIFY(!manager.isOpen());
    // After the loss, sends through the manager and sends straight to the transport must add no
    // event.
    const int seen = recorder.events.size();
    manager.sendData(QByteArray::fromHex("02"));
    transport->sendData(QByteArray::fromHex("03"));
    QCOMPARE(recorder.events.size(), seen);
    // Closing twice after the link is lost is tolerated.
    manager.close();
    manager.close();
}

void TestUdpClient::keepAliveFrame_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("station") << QStringLiteral("1234") << QByteArray::fromHex("ABAB010000FF05DE0102001234");
    QTest::newRow("node") << QStringLiteral("0A1B2C") << QByteArray::fromHex("ABAB010000FF05C601010A1B2C");
}

void TestUdpClient::keepAliveFrame()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, frame);

    // The subscribe ID decides which keep-alive frame goes out, and 20 is the interval argument
    // given to setSubscription.
    client->setSubscribeId(id);
    client->setSubscription(20);
    QTRY_VERIFY(peer->hasPendingDatagrams());
    // The datagram must match the table byte for byte, and the first recorded event must be the
    // matching sent line.
    QCOMPARE(peer->receiveDatagram().data(), frame);
    QCOMPARE(recorder->events.value(0), ConnRecorder::sentLine(key(), frame));
}

void TestUdpClient::keepAliveOncePerTick()
{
    client->setSubscription(10);
    QTest::qWait(100);
    QVERIFY(recorder->events.isEmpty()); // no ID yet: nothing to subscribe to

    QSignalSpy sent(client.data(), &KTUdpClient::sigDataSent);
    client->setSubscribeId(QStringLiteral("1234"));
    // Three calls in a row must not produce three keep-alives: when the first sigDataSent arrives,
    // the spy holds just one.
    for (int i = 0; i < 3; ++i)
        client->setSubscription(300);
    QVERIFY(sent.wait(5000));
    QCOMPARE(sent.count(), 1);
}

QTEST_GUILESS_MAIN(TestUdpClient)
#include "tst_udpclient.moc"
