#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "connection/ktconnectionmanager.h"
#include "connection/ktframecutter.h"
#include "connection/kttcpclient.h"
#include "connrecorder.h"
#include "faketransport.h"

// Lets QTest::addColumn<ClientMode> and QFETCH keep the enum in data rows.
Q_DECLARE_METATYPE(ClientMode)

namespace {
// A port on 127.0.0.1 that takes no more connections: its one place in
// the accept queue is taken, so the kernel drops every further request and
// a connection can only time out. Closed with the object.
class FullBacklog
{
public:
    // Binding to port 0 lets the kernel choose, and getsockname reads the chosen port back into
    // address. If any call fails, the constructor returns early: listenPort stays 0 and filler
    // never connects, so port() reports 0. The listener never calls accept.
    FullBacklog()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        listenPort = ntohs(address.sin_port);
        // The filler's connection takes the backlog's single slot; waitForConnected blocks for at
        // most five seconds.
        filler.connectToHost(QHostAddress::LocalHost, listenPort);
        filler.waitForConnected(5000);
    }
    ~FullBacklog() { ::close(listener); }
    // Returns 0 unless the filler got in, so the test's QVERIFY(port != 0) catches a failed setup
    // instead of aiming at a port that still answers.
    quint16 port() const { return filler.state() == QAbstractSocket::ConnectedState ? listenPort : 0; }

private:
    int listener = -1;
    quint16 listenPort = 0;
    QTcpSocket filler;
};
} // namespace

// The TCP client transport against a QTcpServer on loopback playing the
// device or the application server.
class TestTcpClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sendWrapsOnlyInServerMode_data();
    void sendWrapsOnlyInServerMode();
    void receivedBytesBecomeStationFrames();
    void peerClosingIsReported();
    void connectFailureLosesTheLink_data();
    void connectFailureLosesTheLink();
    void startWithoutAddressFails();
    void bytesSentWhileConnectingGoOutOnceConnected();
    void damagedFrameGivesWayWhenLineGoesQuiet();
    void frameCompletedWhileTheLoopWasBusyIsKept();

private:
    QTcpSocket *connectClient();
    QByteArray readPeer(int count);
    QString key() const;
    QString connectedLine() const;

    QScopedPointer<QTcpServer> peerServer;
    QScopedPointer<KTTcpClient> client;
    // Points into peerServer, which owns accepted sockets as its children; cleanup clears it once
    // the server is gone.
    QTcpSocket *peer = nullptr;
};

void TestTcpClient::init()
{
    // Listening on port 0 gives a free port, which the client targets and which key() reads back.
    peerServer.reset(new QTcpServer);
    QVERIFY(peerServer->listen(QHostAddress::LocalHost, 0));
    client.reset(new KTTcpClient);
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(peerServer->serverPort());
}

void TestTcpClient::cleanup()
{
    // The client is stopped and destroyed before the server, whose destruction also deletes the
    // peer socket; connFlushDeletes runs last, once all of them are released.
    client->stop();
    client.reset();
    peerServer.reset();
    peer = nullptr;
    connFlushDeletes();
}

QTcpSocket *TestTcpClient::connectClient()
{
    // The spy exists before start(), so a sigConnected emitted inside start() is still caught; the
    // isEmpty check below skips waiting in that case.
    QSignalSpy connected(client.data(), &KTAbstractConnection::sigConnected);
    if (!client->start() || !peerServer->waitForNewConnection(5000))
        return nullptr;
    QTcpSocket *accepted = peerServer->nextPendingConnection();
    if (connected.isEmpty() && !connected.wait(5000))
        return nullptr;
    // Returns the accepted socket only when the first argument of the first emission equals key();
    // any other outcome gives nullptr, which the tests reject with QVERIFY.
    return connected.value(0).value(0).toString() == key() ? accepted : nullptr;
}

QByteArray TestTcpClient::readPeer(int count)
{
    QDeadlineTimer deadline(5000);
    // Polls every 10 ms for up to five seconds, then returns whatever came, so short data fails
    // the comparison instead of hanging.
    while (peer->bytesAvailable() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return peer->readAll();
}

QString TestTcpClient::connectedLine() const
{
    return QStringLiteral("connected ") + key();
}

QString TestTcpClient::key() const
{
    return QStringLiteral("127.0.0.1:%1").arg(peerServer->serverPort());
}

void TestTcpClient::sendWrapsOnlyInServerMode_data()
{
    // Each row pairs a mode, the bytes given to sendData, and the exact bytes the peer must read.
    // Going by the row names, direct mode passes frames through unchanged. Server mode puts a
    // subscribe frame before ordinary station and node frames and wraps them in a forward frame,
    // but leaves subscribe frames, 8-byte frames and DTU frames as they are.
    QTest::addColumn<ClientMode>("mode");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("wire");

    const QByteArray stationRead = QByteArray::fromHex("ABAB00123452000074");
    QTest::newRow("direct: unchanged") << CLIENT_MODE_DIRECT << stationRead << stationRead;
    QTest::newRow("server: subscribe then forward")
        << CLIENT_MODE_SERVER << stationRead
        << QByteArray::fromHex("AAAA001234FF000127FF"
                               "AAAA001234FD0007A800123452000000");
    // Byte 8 of a short frame is its first data byte; it is cleared too.
    QTest::newRow("server: node frame")
        << CLIENT_MODE_SERVER << QByteArray::fromHex("AAAA0A1B2CF205BF0100000074")
        << QByteArray::fromHex("AAAA001B2CFF000136FF"
                               "AAAA0A1B2CFD000BCA0A1B2CF205BF0000000074");
    // An already-forward frame still gets the subscribe prefix, but it is not wrapped again.
    const QByteArray forward = QByteArray::fromHex("ABAB001234FD0001DD07");
    QTest::newRow("server: forward frame not wrapped twice")
        << CLIENT_MODE_SERVER << forward << QByteArray::fromHex("AAAA001234FF000127FF") + forward;
    const QByteArray subscribe = QByteArray::fromHex("AAAA001234FF000127FF");
    QTest::newRow("server: subscribe frame unchanged") << CLIENT_MODE_SERVER << subscribe << subscribe;
    const QByteArray eightBytes = QByteArray::fromHex("ABAB001234520000");
    QTest::newRow("server: 8 bytes unchanged") << CLIENT_MODE_SERVER << eightBytes << eightBytes;
    const QByteArray dtuRead = QByteArray::fromHex("ADAD0A1B2CD20005F4000000001E");
    QTest::newRow("server: DTU frame unchanged") << CLIENT_MODE_SERVER << dtuRead << dtuRead;
}

void TestTcpClient::sendWrapsOnlyInServerMode()
{
    QFETCH(ClientMode, mode);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, wire);

    client->setMode(mode);
    ConnRecorder recorder(client.data());
    // If this call queued anything, the peer would read it ahead of wire and the recorder would
    // log an extra line.
    client->sendData(frame); // not started yet: nothing happens
    peer = connectClient();
    QVERIFY(peer != nullptr);
    client->sendData(frame);
    // Exactly two events: the connection, then one sent line that carries all of wire, prefix
    // included.
    QCOMPARE(recorder.events, (QStringList {connectedLine(), ConnRecorder::sentLine(key(), wire)}));
    QCOMPARE(readPeer(wire.size()), wire);
}

void TestTcpClient::receivedBytesBecomeStationFrames()
{
    ConnRecorder recorder(client.data());
    peer = connectClient();
    QVERIFY(peer != nullptr);
    const QByteArray heartbeat =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    // Node frames only reach us through a station.
    const QByteArray node =
        FakeTransport::deviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2, QByteArray::fromHex("01"));
    // Both frames go in one write: the recorder logs one data line for the raw bytes, but a frame
    // line only for the station heartbeat.
    peer->write(heartbeat + node);
    const QStringList expected {
        connectedLine(),
        ConnRecorder::dataLine(key(), heartbeat + node),
        ConnRecorder::frameLine(key(), DEVICE_STATION, QStringLiteral("1234"), 0x12),
    };
    QTRY_COMPARE(recorder.events, expected);
}

void TestTcpClient::peerClosingIsReported()
{
    ConnRecorder recorder(client.data());
    peer = connectClient();
    QVERIFY(peer != nullptr);
    // Closing from the peer's side must give disconnected, then lost with a reason text, in that
    // order.
    peer->close();
    const QStringList expected {
        connectedLine(),
        QStringLiteral("disconnected ") + key(),
        ConnRecorder::lostLine(key(), QStringLiteral("对端关闭了连接")),
    };
    QTRY_COMPARE(recorder.events, expected);
}

void TestTcpClient::connectFailureLosesTheLink_data()
{
    // The refused row uses a port with no listener. The no-answer row uses FullBacklog, so the
    // connect hangs until the 300 ms timeout set below.
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << false << QStringLiteral("连接失败：Connection refused");
    QTest::newRow("no answer") << true << QStringLiteral("连接超时");
}

// start() returns at once; the failure follows through the manager, which
// is closed by then.
void TestTcpClient::connectFailureLosesTheLink()
{
    QFETCH(bool, listening);
    QFETCH(QString, reason);

    // Built in both rows; its port is used only when listening is true.
    FullBacklog backlog;
    const quint16 port = listening ? backlog.port() : connFreeTcpPort();
    QVERIFY(port != 0);
    auto *transport = new KTTcpClient;
    transport->stop(); // before any start: harmless
    transport->setTargetIp(QStringLiteral("127.0.0.1"));
    transport->setTargetPort(port);
    // Kept well under QTRY_COMPARE's default wait, so the timeout case finishes in time.
    transport->setConnectTimeout(300);
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    manager.setConn(transport);
    // open() succeeds while the connect is still pending; no event exists yet because the failure
    // comes later.
    QVERIFY(manager.open());
    QVERIFY(recorder.events.isEmpty());
    // The manager's recorder puts "2 " before the lost line, and the key uses the port chosen
    // above.
    const QString lost = QStringLiteral("2 ") + ConnRecorder::lostLine(QStringLiteral("127.0.0.1:%1").arg(port), reason);
    QTRY_COMPARE(recorder.events, QStringList {lost});
    QVERIFY(!manager.isOpen());
    // After the loss, sends through either object and a wait longer than the timeout must add
    // nothing.
    manager.sendData(QByteArray::fromHex("ABAB00123452000074"));
    transport->sendData(QByteArray::fromHex("ABAB00123452000074"));
    QTest::qWait(400); // longer than the time limit: nothing more comes
    QCOMPARE(recorder.events, QStringList {lost});
    // Closing twice in a row must be harmless.
    manager.close();
    manager.close();
}

void TestTcpClient::startWithoutAddressFails()
{
    ConnRecorder recorder(client.data());
    // A host name would need a lookup, which blocks; the host does that.
    client->setTargetIp(QStringLiteral("localhost"));
    // start() refuses a host name outright. The send, the two stops and the 100 ms wait that
    // follow must leave the recorder empty.
    QVERIFY(!client->start());
    client->sendData(QByteArray::fromHex("ABAB00123452000074"));
    client->stop();
    client->stop();
    QTest::qWait(100);
    QVERIFY(recorder.events.isEmpty());
}

void TestTcpClient::bytesSentWhileConnectingGoOutOnceConnected()
{
    const QByteArray frame = QByteArray::fromHex("ABAB00123452000074");
    // The client is started by hand, and the frame is sent before the connection exists; it must
    // still reach the peer once connected.
    QVERIFY(client->start());
    client->sendData(frame);
    QVERIFY(peerServer->waitForNewConnection(5000));
    peer = peerServer->nextPendingConnection();
    QCOMPARE(readPeer(frame.size()), frame);
}

void TestTcpClient::damagedFrameGivesWayWhenLineGoesQuiet()
{
    // Turns on the client's debug category so the discard message is actually emitted for
    // ignoreMessage to match; the rule is reset at the end.
    QLoggingCategory::setFilterRules(QStringLiteral("parklink.connection.kttcpclient.debug=true"));
    ConnRecorder recorder(client.data());
    peer = connectClient();
    QVERIFY(peer != nullptr);
    const QByteArray request =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x30, QByteArray::fromHex("0000000A"));
    const QByteArray heartbeat =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    // A copy of request altered by connDamagedLength with 0xF0. It is sent first, so the cutter
    // must give up on it before the intact request and heartbeat behind it can come out.
    const QByteArray damaged = connDamagedLength(request, 0xF0);
    // Logged once, with the bytes given up.
    QTest::ignoreMessage(QtDebugMsg, "丢弃不完整的帧（36 字节）：AA AA 00 12 34 30 00 F0 18 00 00 00 0A AA AA 00");
    peer->write(damaged + request + heartbeat);
    const QStringList expected {
        connectedLine(),
        ConnRecorder::dataLine(key(), damaged + request + heartbeat),
        ConnRecorder::frameLine(key(), DEVICE_STATION, QStringLiteral("1234"), 0x30),
        ConnRecorder::frameLine(key(), DEVICE_STATION, QStringLiteral("1234"), 0x12),
    };
    // The wait comes from connRecoveryWaitMs on the quiet gap, leaving room for the cutter to wait
    // out that gap before dropping the damaged bytes.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, expected, connRecoveryWaitMs(KTFrameCutter::NETWORK_QUIET_GAP_MS));
    QLoggingCategory::setFilterRules(QString());
}

// The rest of a frame reaches the socket while the event loop is busy for
// longer than the gap: when the loop comes back, the gap has run out, yet
// the line was not quiet, and the frame must come out whole.
void TestTcpClient::frameCompletedWhileTheLoopWasBusyIsKept()
{
    ConnRecorder recorder(client.data());
    peer = connectClient();
    QVERIFY(peer != nullptr);
    const QByteArray heartbeat =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    // Only the first 5 bytes go out. Waiting for two events (connected plus the first data line)
    // makes sure this part is read before the rest is sent.
    peer->write(heartbeat.left(5));
    QTRY_COMPARE(recorder.events.size(), 2);
    peer->write(heartbeat.mid(5));
    peer->flush();
    // Sleeping blocks the event loop past the quiet gap while the rest of the frame sits unread in
    // the socket.
    QThread::msleep(KTFrameCutter::NETWORK_QUIET_GAP_MS + 300);
    const QStringList expected {
        connectedLine(),
        ConnRecorder::dataLine(key(), heartbeat.left(5)),
        ConnRecorder::dataLine(key(), heartbeat.mid(5)),
        ConnRecorder::frameLine(key(), DEVICE_STATION, QStringLiteral("1234"), 0x12),
    };
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, expected, connRecoveryWaitMs(KTFrameCutter::NETWORK_QUIET_GAP_MS));
}

QTEST_GUILESS_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
