// Peers that misbehave or vanish: the transports keep serving the others,
// release what they held, and tasks end as they should.

#include <QtTest>

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

#include "connection/ktconnectionmanager.h"
#include "connection/ktserialport.h"
#include "connection/ktstationresponder.h"
#include "connection/kttcpserver.h"
#include "connrecorder.h"
#include "core/device/devicemanager.h"
#include "core/task/readtask.h"
#include "core/task/zivavovada.h"
#include "faketransport.h"
#include "loadprobe.h"
#include "simulator.h"
#include "taskdriver.h"

namespace {

const int ROUND_CLIENTS = 40;
const int FLOODERS = 4;
const int FLOOD_BYTES = 1 << 20;
const int HEARTBEAT_MS = 20;
const int WAIT_MS = 30000;
const int TASK_LIMIT_MS = 30000;
// Resends far enough apart for the line to go dead between two of them.
const int RESEND_INTERVAL_MS = 300;

QByteArray heartbeat(char seq)
{
    return FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12, QByteArray(1, seq));
}

// Random bytes with header pairs and frame beginnings strewn in, so that
// the parser keeps finding candidates that never complete or check out.
QByteArray garbage(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(7);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    const QByteArray bait = heartbeat(0).left(8);
    for (int at = 0; at + bait.size() < size; at += 97)
        bytes.replace(at, bait.size(), bait);
    return bytes;
}

// A station that behaves: it sends a heartbeat every few milliseconds and
// counts the answers it gets back.
class GoodStation : public QObject
{
public:
    explicit GoodStation(quint16 port)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            for (const FrameStruct &frame : answers.Parse(socket.readAll()))
                answered += frame.code == 0x12 ? 1 : 0;
        });
        connect(&ticker, &QTimer::timeout, this, [this] { socket.write(heartbeat(char(sent++))); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    void startReporting() { ticker.start(HEARTBEAT_MS); }
    void stopReporting() { ticker.stop(); }

    QTcpSocket socket;
    QTimer ticker;
    // Answers come under the host-to-station header, which a node parser
    // reads.
    ProtocolParser answers{DEVICE_NODE};
    int sent = 0;
    int answered = 0;
};

enum Misbehaviour { VANISH, HALF_FRAME, FLOOD };

// Connects, does its one bad thing and goes.
void misbehave(QTcpSocket *client, Misbehaviour kind, const QByteArray &flood)
{
    QObject::connect(client, &QTcpSocket::connected, client, [client, kind, flood] {
        switch (kind) {
        case VANISH:
            client->abort();
            break;
        case HALF_FRAME:
            client->write(heartbeat(1).left(6));
            client->disconnectFromHost();
            break;
        case FLOOD:
            client->write(flood);
            client->disconnectFromHost();
            break;
        }
    });
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void tcpServerOutlivesBadClients();
    void serialPeerVanishesMidTask();
};

void TestFaults::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("parklink.*.info=false"));
}

void TestFaults::cleanup()
{
    loadResetService();
}

// Clients that connect and vanish, send half a frame and close, or flood
// garbage: a good station is served throughout, and every socket the bad
// ones took is given back.
void TestFaults::tcpServerOutlivesBadClients()
{
    KTTcpServer server;
    server.setAddress(QStringLiteral("127.0.0.1"));
    server.setPort(connFreeTcpPort());
    server.setResponder(KTStationResponder());
    QVERIFY(server.start());
    int connected = 0;
    int disconnected = 0;
    connect(&server, &KTAbstractConnection::sigConnected, this, [&connected] { ++connected; });
    connect(&server, &KTAbstractConnection::sigDisconnected, this, [&disconnected] { ++disconnected; });

    GoodStation good(static_cast<quint16>(server.getPort()));
    QTRY_COMPARE(connected, 1);
    const int descriptorsBefore = loadOpenDescriptors();
    good.startReporting();

    const QByteArray flood = garbage(FLOOD_BYTES);
    std::vector<std::unique_ptr<QTcpSocket>> bad;
    for (Misbehaviour kind : {VANISH, HALF_FRAME, FLOOD}) {
        const int count = kind == FLOOD ? FLOODERS : ROUND_CLIENTS;
        for (int i = 0; i < count; ++i) {
            bad.emplace_back(new QTcpSocket);
            misbehave(bad.back().get(), kind, flood);
            bad.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.getPort()));
        }
    }
    const int badClients = int(bad.size());
    QTRY_COMPARE_WITH_TIMEOUT(connected, 1 + badClients, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(disconnected, badClients, WAIT_MS);
    bad.clear();

    good.stopReporting();
    QTRY_COMPARE_WITH_TIMEOUT(good.answered, good.sent, WAIT_MS);
    QVERIFY(good.sent > 0);
    connFlushDeletes();
    QTRY_COMPARE_WITH_TIMEOUT(loadOpenDescriptors(), descriptorsBefore, WAIT_MS);
    QCOMPARE(disconnected, badClients);
}

// The far end of a serial line disappears while a task waits for its
// reply: the task ends by time-out, and the port can be opened anew.
void TestFaults::serialPeerVanishesMidTask()
{
    TaskTimings timings;
    timings.resendInterval = RESEND_INTERVAL_MS;
    const TimingsScope brief(timings);
    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *manager = service->getConnectionManager();
    Device *station = service->getDeviceManager()->getStation(QStringLiteral("1234"));
    SimConfig config;
    QString error;
    QVERIFY(config.addDevice(DEVICE_STATION, QStringLiteral("1234"), &error));
    config.reportPeriodMs = 0;
    config.verbosity = 0;

    SimConfig silentConfig = config;
    silentConfig.devices.first().silent = true;
    auto silent = std::make_unique<Simulator>(silentConfig);
    QVERIFY2(silent->openPty(), qPrintable(silent->errorString()));
    auto *line = new KTSerialPort;
    line->setPortName(silent->ptyPath());
    manager->setConn(line);
    QVERIFY(manager->open());
    // What the line still reports once its far end is gone.
    int sendsAfter = 0;
    int readsAfter = 0;
    bool gone = false;
    const QMetaObject::Connection sends = connect(manager, &KTConnectionManager::sigDataSent, this,
                                                  [&] { sendsAfter += gone ? 1 : 0; });
    const QMetaObject::Connection reads = connect(manager, &KTConnectionManager::sigDataCome, this,
                                                  [&] { readsAfter += gone ? 1 : 0; });

    // The line goes dead while the task waits for the reply to its first send.
    QTimer::singleShot(200, this, [&] {
        silent.reset();
        gone = true;
    });
    const LoadTaskEnd dead = loadRunTask(new ReadTask(station), TASK_LIMIT_MS);
    QVERIFY(dead.finished);
    QCOMPARE(dead.state, int(STATE_TIMEOUT));
    QCOMPARE(dead.content, QStringLiteral("回应超时"));
    // The port is closed and goes quiet: no resend is reported as sent (the
    // one that finds the line dead excepted) and nothing is read.
    QVERIFY2(sendsAfter <= 1, qPrintable(QStringLiteral("%1 sends on a dead line").arg(sendsAfter)));
    QCOMPARE(readsAfter, 0);
    disconnect(sends);
    disconnect(reads);
    manager->close();

    Simulator answering(config);
    QVERIFY2(answering.openPty(), qPrintable(answering.errorString()));
    line = new KTSerialPort;
    line->setPortName(answering.ptyPath());
    manager->setConn(line);
    QVERIFY(manager->open());
    const LoadTaskEnd end = loadRunTask(new ReadTask(station), TASK_LIMIT_MS);
    QVERIFY(end.finished);
    QCOMPARE(end.state, int(STATE_DONE));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
