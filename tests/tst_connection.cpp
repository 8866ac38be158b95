/*
 * Drives KTConnectionManager with real TCP, UDP and serial transports and with a fake transport.
 * The tests cover type naming and detection, the order of signals for one received block, sending
 * only while open, repeated open, closing from a frame handler, and releasing a replaced
 * transport. They also check that senders which are not transports are ignored and that misuse
 * stops the process. ConnRecorder turns each manager signal into a line that starts with the
 * connection type number, so most tests compare the whole recorded list against the expected one.
 * Fatal cases run in a child process so the test run survives them.
 */
#include <QtTest>

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include "connection/ktconnectionmanager.h"
#include "connection/ktserialport.h"
#include "connection/kttcpclient.h"
#include "connection/kttcpserver.h"
#include "connection/ktudpclient.h"
#include "connrecorder.h"
#include "deathtest.h"
#include "faketransport.h"

// Registering these lets std::function values sit in QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(std::function<KTAbstractConnection *()>)

// Emits what a transport emits without being one.
class Impostor : public QObject
{
    Q_OBJECT
signals:
    // Same argument types as the manager's hasData slot, so the name-based connect in
    // otherSendersIgnored resolves.
    void data(const QString &key, const QByteArray &data);
};

// Takes frames through a queued, name-based connection, as a receiver in
// another thread would.
class QueuedReceiver : public QObject
{
    Q_OBJECT
public slots:
    // Only the frame code is stored; the order of codes shows the order of delivery.
    void onFrame(ConnectionType, const QString &, const FrameStruct &frame) { codes.append(frame.code); }

public:
    QList<unsigned char> codes;
};

// The connection manager with real transports behind it.
class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void typeNames_data();
    void typeNames();
    void transportTypes_data();
    void transportTypes();
    void signalsOfOneBlockInOrder();
    void sendOnlyWhileOpen();
    void openTwiceIsHarmless();
    void closeFromFrameHandlerEndsDelivery();
    void closeEndsDeliveryOfHostTransport();
    void setConnReleasesReplacedTransport_data();
    void setConnReleasesReplacedTransport();
    void otherSendersIgnored();
    void programmingErrorsAreFatal_data();
    void programmingErrorsAreFatal();

private:
    // A loopback peer for a KTUdpClient attached to `manager`.
    KTUdpClient *attachUdp(KTConnectionManager &manager, QUdpSocket &peer);
};

void TestConnection::cleanup()
{
    // Qt Test calls this after every test function and every data row.
    connFlushDeletes();
}

KTUdpClient *TestConnection::attachUdp(KTConnectionManager &manager, QUdpSocket &peer)
{
    // Port 0 lets the system pick a free loopback port; on failure null is returned and the
    // caller's QVERIFY fails.
    if (!peer.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return nullptr;
    auto *udp = new KTUdpClient;
    // The client targets the peer's chosen port, so whatever the manager sends lands in peer.
    udp->setTargetIp(QStringLiteral("127.0.0.1"));
    udp->setTargetPort(peer.localPort());
    manager.setConn(udp);
    return udp;
}

void TestConnection::typeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    // Types 1 to 3 share the network name; 7 and -1 are not transport types and expect an empty
    // string.
    QTest::newRow("serial") << 0 << QStringLiteral("串口");
    QTest::newRow("tcp server") << 1 << QStringLiteral("网络");
    QTest::newRow("tcp client") << 2 << QStringLiteral("网络");
    QTest::newRow("udp") << 3 << QStringLiteral("网络");
    QTest::newRow("unknown") << 7 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestConnection::typeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(getTypeName(static_cast<ConnectionType>(type)), name);
}

void TestConnection::transportTypes_data()
{
    // Shared pointers free each row's object once the data rows are discarded.
    QTest::addColumn<QSharedPointer<QObject>>("object");
    QTest::addColumn<int>("type");

    QTest::newRow("serial") << QSharedPointer<QObject>(new KTSerialPort) << 0;
    QTest::newRow("tcp server") << QSharedPointer<QObject>(new KTTcpServer) << 1;
    QTest::newRow("tcp client") << QSharedPointer<QObject>(new KTTcpClient) << 2;
    QTest::newRow("udp") << QSharedPointer<QObject>(new KTUdpClient) << 3;
    // A plain QObject is not any transport and maps to -1.
    QTest::newRow("not a transport") << QSharedPointer<QObject>(new QObject) << -1;
}

void TestConnection::transportTypes()
{
    QFETCH(QSharedPointer<QObject>, object);
    QFETCH(int, type);
    QCOMPARE(int(KTConnectionManager::getType(object.data())), type);
}

void TestConnection::signalsOfOneBlockInOrder()
{
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    QueuedReceiver queued;
    // A queued connection only delivers when its argument types are registered metatypes, so this
    // receiver also checks that registration.
    connect(&manager, SIGNAL(sigFrameCome(ConnectionType, QString, FrameStruct)), &queued,
            SLOT(onFrame(ConnectionType, QString, FrameStruct)), Qt::QueuedConnection);
    auto *server = new KTTcpServer;
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(connFreeTcpPort());
    manager.setConn(server);
    QVERIFY(manager.open());
    QVERIFY(manager.isOpen());

    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, quint16(server->getPort()));
    QVERIFY(station.waitForConnected(5000));
    const QString key = QStringLiteral("127.0.0.1:%1").arg(station.localPort());
    const QByteArray heartbeat =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    const QByteArray reply =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x52, QByteArray::fromHex("05"));
    // Waits for the "connected" event so the block is written only after the client is reported.
    QTRY_COMPARE(recorder.events.size(), 1);
    station.write(heartbeat + reply);

    // Raw data for the whole block comes first, then frame 0x12, then the manager's reply to that
    // heartbeat, and only then frame 0x52. So the answer to one frame goes out before the next
    // frame is reported.
    const QStringList expected {
        QStringLiteral("1 connected ") + key,
        QStringLiteral("1 ") + ConnRecorder::dataLine(key, heartbeat + reply),
        QStringLiteral("1 ") + ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("1234"), 0x12),
        QStringLiteral("1 ") + ConnRecorder::sentLine(key, QByteArray::fromHex("ABAB0012341200013005")),
        QStringLiteral("1 ") + ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("1234"), 0x52),
    };
    QTRY_COMPARE(recorder.events, expected);
    QTRY_COMPARE(queued.codes, (QList<unsigned char> {0x12, 0x52}));

    station.disconnectFromHost();
    // value(5) yields an empty string until a sixth event exists, so the poll waits for the
    // disconnect line.
    QTRY_COMPARE(recorder.events.value(5), QStringLiteral("1 disconnected ") + key);
    manager.close();
    QVERIFY(!manager.isOpen());
    manager.close(); // nothing attached any more: harmless
}

void TestConnection::sendOnlyWhileOpen()
{
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    QUdpSocket peer;
    QVERIFY(attachUdp(manager, peer));
    const QByteArray early = QByteArray::fromHex("01"), open = QByteArray::fromHex("02"),
                     late = QByteArray::fromHex("03");

    // The send before open and the send after close must produce neither a "sent" event nor a
    // datagram.
    manager.sendData(early);
    QVERIFY(manager.open());
    manager.sendData(open);
    manager.close();
    manager.sendData(late);

    const QString key = QStringLiteral("127.0.0.1:%1").arg(peer.localPort());
    QCOMPARE(recorder.events, QStringList {QStringLiteral("3 ") + ConnRecorder::sentLine(key, open)});
    QTRY_VERIFY(peer.hasPendingDatagrams());
    QCOMPARE(peer.receiveDatagram().data(), open);
    // The pause gives a stray datagram time to arrive before the check that none did.
    QTest::qWait(100);
    QVERIFY(!peer.hasPendingDatagrams());
}

// A second open() neither starts the server again (which would drop the
// station) nor doubles what the manager reports.
void TestConnection::openTwiceIsHarmless()
{
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    auto *server = new KTTcpServer;
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(connFreeTcpPort());
    manager.setConn(server);
    QVERIFY(manager.open());
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, quint16(server->getPort()));
    QVERIFY(station.waitForConnected(5000));
    QTRY_COMPARE(recorder.events.size(), 1);
    // A second open while a station is connected must still report success.
    QVERIFY(manager.open());

    const QString key = QStringLiteral("127.0.0.1:%1").arg(station.localPort());
    const QByteArray heartbeat =
        FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray::fromHex("05"));
    // The reply the manager sends back to this heartbeat, the same bytes as in
    // signalsOfOneBlockInOrder.
    const QByteArray answer = QByteArray::fromHex("ABAB0012341200013005");
    station.write(heartbeat);
    const QStringList expected {
        QStringLiteral("1 connected ") + key,
        QStringLiteral("1 ") + ConnRecorder::dataLine(key, heartbeat),
        QStringLiteral("1 ") + ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("1234"), 0x12),
        QStringLiteral("1 ") + ConnRecorder::sentLine(key, answer),
    };
    QTRY_COMPARE(recorder.events, expected);
    QTRY_VERIFY(station.bytesAvailable() >= answer.size());
    QCOMPARE(station.readAll(), answer);
    // After the pause the event list must hold no duplicates, and the station must still be
    // connected.
    QTest::qWait(100);
    QCOMPARE(recorder.events, expected);
    QCOMPARE(station.state(), QAbstractSocket::ConnectedState);
    manager.close();
}

void TestConnection::closeFromFrameHandlerEndsDelivery()
{
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    QUdpSocket peer;
    QVERIFY(attachUdp(manager, peer));
    QVERIFY(manager.open());
    // The handler closes the manager on the first frame it sees; using manager as context ties the
    // lambda's lifetime to it.
    connect(&manager, &KTConnectionManager::sigFrameCome, &manager, [&manager] { manager.close(); });

    const QByteArray hello = QByteArray::fromHex("01");
    // The peer learns the client's address and port only from this datagram, and it replies to
    // them below.
    manager.sendData(hello);
    QTRY_VERIFY(peer.hasPendingDatagrams());
    const QNetworkDatagram received = peer.receiveDatagram();
    QByteArray frames;
    // Three frames go out in one datagram; only 0xA2 may be reported, because the handler's close
    // ends delivery of the rest.
    for (unsigned char code : {0xA2, 0xA4, 0xA6})
        frames += FakeTransport::deviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), code, QByteArray::fromHex("01"));
    peer.writeDatagram(frames, received.senderAddress(), quint16(received.senderPort()));

    const QString key = QStringLiteral("127.0.0.1:%1").arg(peer.localPort());
    const QStringList expected {
        QStringLiteral("3 ") + ConnRecorder::sentLine(key, hello),
        QStringLiteral("3 ") + ConnRecorder::dataLine(key, frames),
        QStringLiteral("3 ") + ConnRecorder::frameLine(key, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2),
    };
    QTRY_COMPARE(recorder.events, expected);
    QTest::qWait(100);
    QCOMPARE(recorder.events, expected);
}

// A host's own transport that reports a block frame by frame: once the
// manager is closed, the rest of the block is no longer re-emitted.
void TestConnection::closeEndsDeliveryOfHostTransport()
{
    // Emits sigGetFrame itself once per frame, the way a transport that parses its own input
    // would.
    class HostTransport : public FakeTransport
    {
    public:
        void report(const QList<FrameStruct> &frames)
        {
            for (const FrameStruct &frame : frames)
                emit sigGetFrame(key, frame);
        }
    };
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    auto *transport = new HostTransport;
    manager.setConn(transport);
    QVERIFY(manager.open());
    connect(&manager, &KTConnectionManager::sigFrameCome, &manager, [&manager] { manager.close(); });
    QByteArray frames;
    for (unsigned char code : {0xA2, 0xA4})
        frames += FakeTransport::deviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), code, QByteArray::fromHex("01"));
    // report emits synchronously, so the recorder can be checked right away; "fake:0" and type 0
    // are the fake transport's key and type.
    transport->report(FakeTransport::parse(frames));
    QCOMPARE(recorder.events,
             QStringList {QStringLiteral("0 ")
                          + ConnRecorder::frameLine(QStringLiteral("fake:0"), DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2)});
}

void TestConnection::setConnReleasesReplacedTransport_data()
{
    QTest::addColumn<std::function<KTAbstractConnection *()>>("create");
    QTest::addColumn<bool>("openFirst");

    // Returns a factory, so each row builds its transport only when the test body runs.
    const auto udpTo = [](int port) {
        return [port]() -> KTAbstractConnection * {
            auto *udp = new KTUdpClient;
            udp->setTargetIp(QStringLiteral("127.0.0.1"));
            udp->setTargetPort(port);
            return udp;
        };
    };
    QTest::newRow("never opened") << std::function<KTAbstractConnection *()>(udpTo(9)) << false;
    // A TCP client without an address cannot even try: its start fails.
    QTest::newRow("failed to open") << std::function<KTAbstractConnection *()>([] { return new KTTcpClient; })
                                    << true;
    // A datagram to port 0 fails the UDP socket.
    QTest::newRow("link lost") << std::function<KTAbstractConnection *()>(udpTo(0)) << true;
}

void TestConnection::setConnReleasesReplacedTransport()
{
    QFETCH(std::function<KTAbstractConnection *()>, create);
    QFETCH(bool, openFirst);

    KTConnectionManager manager;
    // The QPointer turns null once the object is deleted, which is how the release is observed.
    QPointer<KTAbstractConnection> replaced(create());
    manager.setConn(replaced);
    // "failed to open" skips this block. "link lost" sends to port 0 and waits for sigLinkLost;
    // count() == 1 covers a signal already emitted during sendData.
    if (openFirst && manager.open()) {
        QSignalSpy lost(&manager, &KTConnectionManager::sigLinkLost);
        manager.sendData(QByteArray::fromHex("01"));
        QVERIFY(lost.count() == 1 || lost.wait(5000));
    }
    // Each row must leave the manager closed before the transport is replaced.
    QVERIFY(!manager.isOpen());

    // Replacing the transport while closed must get rid of the old one once connFlushDeletes has
    // run.
    manager.setConn(new KTUdpClient);
    connFlushDeletes();
    QVERIFY(replaced.isNull());
    manager.close();
}

void TestConnection::otherSendersIgnored()
{
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    Impostor impostor;
    // The name-based connect reaches hasData from an object that is not the manager's transport;
    // the manager must record nothing.
    connect(&impostor, SIGNAL(data(QString, QByteArray)), &manager, SLOT(hasData(QString, QByteArray)));
    emit impostor.data(QStringLiteral("10.0.0.5:5000"), QByteArray::fromHex("ABAB"));
    QVERIFY(recorder.events.isEmpty());
}

void TestConnection::programmingErrorsAreFatal_data()
{
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<QString>("expression");

    // Each call must die on a failed check. The expected expression names the condition that has
    // to fail.
    QTest::newRow("open without transport")
        << std::function<void()>([] { KTConnectionManager().open(); }) << QStringLiteral("conn != nullptr");
    QTest::newRow("getConn without transport")
        << std::function<void()>([] { KTConnectionManager().getConn(); }) << QStringLiteral("conn != nullptr");
    QTest::newRow("setConn while open") << std::function<void()>([] {
        KTConnectionManager manager;
        auto *udp = new KTUdpClient;
        manager.setConn(udp);
        manager.open();
        manager.setConn(udp);
    }) << QStringLiteral("!openState");
}

void TestConnection::programmingErrorsAreFatal()
{
    QFETCH(std::function<void()>, call);
    QFETCH(QString, expression);

    // The call runs in a child process, so its abort ends only the child. The result must point at
    // the expected expression inside ktconnectionmanager.cpp.
    const DeathResult result = runInChild(call);
    QVERIFY_DIED_AT(result, expression, QStringLiteral("connection/ktconnectionmanager.cpp"));
}

// Only a core application is built, since none of these tests need widgets.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
