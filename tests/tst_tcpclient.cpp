#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include "connection/ktframecutter.h"
#include "connection/kttcpclient.h"
#include "connrecorder.h"
#include "faketransport.h"

Q_DECLARE_METATYPE(ClientMode)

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
    void startAgainstClosedPortFails();
    void damagedFrameGivesWayWhenLineGoesQuiet();

private:
    QTcpSocket *connectClient();
    QByteArray readPeer(int count);
    QString key() const;

    QScopedPointer<QTcpServer> peerServer;
    QScopedPointer<KTTcpClient> client;
    QTcpSocket *peer = nullptr;
};

void TestTcpClient::init()
{
    peerServer.reset(new QTcpServer);
    QVERIFY(peerServer->listen(QHostAddress::LocalHost, 0));
    client.reset(new KTTcpClient);
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(peerServer->serverPort());
}

void TestTcpClient::cleanup()
{
    client->stop();
    client.reset();
    peerServer.reset();
    peer = nullptr;
    connFlushDeletes();
}

QTcpSocket *TestTcpClient::connectClient()
{
    if (!client->start() || !peerServer->waitForNewConnection(5000))
        return nullptr;
    return peerServer->nextPendingConnection();
}

QByteArray TestTcpClient::readPeer(int count)
{
    QDeadlineTimer deadline(5000);
    while (peer->bytesAvailable() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return peer->readAll();
}

QString TestTcpClient::key() const
{
    return QStringLiteral("127.0.0.1:%1").arg(peerServer->serverPort());
}

void TestTcpClient::sendWrapsOnlyInServerMode_data()
{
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
    client->sendData(frame); // not started yet: nothing happens
    peer = connectClient();
    QVERIFY(peer != nullptr);
    client->sendData(frame);
    QCOMPARE(recorder.events, QStringList {ConnRecorder::sentLine(key(), wire)});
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
    peer->write(heartbeat + node);
    const QStringList expected {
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
    peer->close();
    QTRY_COMPARE(recorder.events, QStringList {QStringLiteral("disconnected ") + key()});
}

void TestTcpClient::startAgainstClosedPortFails()
{
    client->stop(); // before any start: harmless
    client->setTargetPort(connFreeTcpPort());
    QVERIFY(!client->start());
    ConnRecorder recorder(client.data());
    client->sendData(QByteArray::fromHex("ABAB00123452000074"));
    client->stop();
    client->stop();
    QVERIFY(recorder.events.isEmpty());
}

void TestTcpClient::damagedFrameGivesWayWhenLineGoesQuiet()
{
    QLoggingCategory::setFilterRules(QStringLiteral("parklink.connection.kttcpclient.debug=true"));
    ConnRecorder recorder(client.data());
    peer = connectClient();
    QVERIFY(peer != nullptr);
    const QByteArray request =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x30, QByteArray::fromHex("0000000A"));
    const QByteArray heartbeat =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    const QByteArray damaged = connDamagedLength(request, 0xF0);
    // Logged once, with the bytes given up.
    QTest::ignoreMessage(QtDebugMsg, "丢弃不完整的帧（36 字节）：AA AA 00 12 34 30 00 F0 18 00 00 00 0A AA AA 00");
    peer->write(damaged + request + heartbeat);
    const QStringList expected {
        ConnRecorder::dataLine(key(), damaged + request + heartbeat),
        ConnRecorder::frameLine(key(), DEVICE_STATION, QStringLiteral("1234"), 0x30),
        ConnRecorder::frameLine(key(), DEVICE_STATION, QStringLiteral("1234"), 0x12),
    };
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, expected, connRecoveryWaitMs(KTFrameCutter::NETWORK_QUIET_GAP_MS));
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
