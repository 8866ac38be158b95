#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>

#include "connection/ktconnectionmanager.h"
#include "connection/kttcpclient.h"
#include "connrecorder.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"
#include "faketransport.h"
#include "mainwindow.h"
#include "trafficmodel.h"
#include "traffictap.h"
#include "trafficview.h"

// Qt's offscreen platform never frees the screen it creates at start-up.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

namespace {

const QString STATION_ID = QStringLiteral("1234");
const QString NODE_ID = QStringLiteral("0A1B2C");

TrafficEntry entryAt(int second)
{
    TrafficEntry entry;
    entry.time = QDateTime(QDate(2026, 12, 13), QTime(10, 0, second));
    entry.device = DeviceRef{DEVICE_STATION, STATION_ID, QString()};
    entry.deviceText = TrafficTap::deviceText(entry.device);
    entry.summary = QStringLiteral("frame %1").arg(second);
    return entry;
}

QList<TrafficEntry> entries(int first, int count)
{
    QList<TrafficEntry> list;
    for (int i = first; i < first + count; ++i)
        list << entryAt(i);
    return list;
}

// A host command to a node, as the host builds it.
QByteArray nodeCommand(unsigned char code)
{
    FrameStruct frame;
    frame.type = DEVICE_NODE;
    frame.id = NODE_ID;
    frame.code = code;
    frame.data = QByteArray::fromHex("01");
    return FrameFormat::buildFrame(frame, DIRECTION_TO_DEVICE);
}

// A station's reply to a read of registers `start`..`start + length - 1`.
QByteArray registerReply(int start, int length)
{
    QByteArray data = QByteArray::fromHex("01");
    data += char(start >> 8);
    data += char(start & 0xFF);
    data += char(length >> 8);
    data += char(length & 0xFF);
    data += QByteArray(length, 'p');
    return FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, FunctionCode::READ_STATION, data);
}

} // namespace

// A station on the other end of a real TCP link, played by the test: what
// it writes comes in, what the host sends goes out, both through a tap.
class TrafficLink
{
public:
    TrafficLink()
    {
        server.listen(QHostAddress::LocalHost, 0);
        auto *client = new KTTcpClient;
        client->setTargetIp(QStringLiteral("127.0.0.1"));
        client->setTargetPort(server.serverPort());
        manager.setConn(client);
        tap.watch(&manager);
    }
    ~TrafficLink()
    {
        manager.close();
        connFlushDeletes();
    }

    bool open()
    {
        QSignalSpy came(&manager, &KTConnectionManager::sigConnectionCome);
        if (!manager.open() || !server.waitForNewConnection(5000))
            return false;
        station = server.nextPendingConnection();
        return !came.isEmpty() || came.wait(5000);
    }
    // Frames as the station writes them, until the tap has passed them all on.
    QList<TrafficEntry> fromStation(const QByteArray &bytes, int frames)
    {
        station->write(bytes);
        return collect(frames);
    }
    QList<TrafficEntry> fromHost(const QByteArray &bytes, int frames)
    {
        manager.sendData(bytes);
        return collect(frames);
    }

    QTcpServer server;
    KTConnectionManager manager;
    TrafficTap tap;
    QTcpSocket *station = nullptr;
    int batches = 0;

private:
    QList<TrafficEntry> collect(int frames)
    {
        QList<TrafficEntry> seen;
        const QMetaObject::Connection taken = QObject::connect(
            &tap, &TrafficTap::framesSeen, [&](const QList<TrafficEntry> &batch) {
                seen += batch;
                ++batches;
            });
        if (!QTest::qWaitFor([&]() { return seen.size() >= frames; }, 10000))
            qWarning("the tap passed on %d of %d frames", int(seen.size()), frames);
        QObject::disconnect(taken);
        return seen;
    }
};

class TestGuiTraffic : public QObject
{
    Q_OBJECT
private slots:
    void listKeepsTheNewestAndCountsTheDropped();
    void heldFramesStayWithinTheBound();
    void clearForgetsEverything();
    void framesComeInBatches();
    void relayedNodeIsNamedAsNode();
    void apnRegistersNeverShow_data();
    void apnRegistersNeverShow();
};

void TestGuiTraffic::listKeepsTheNewestAndCountsTheDropped()
{
    TrafficModel model;
    model.setCapacity(3);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.append(entries(0, 5));   // one batch larger than the list
    model.append(entries(5, 2));
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.dropped(), quint64(4));
    // Numbers and times since the frame before go on across what was dropped.
    QCOMPARE(model.entry(0).number, quint64(5));
    QCOMPARE(model.entry(2).number, quint64(7));
    QCOMPARE(model.entry(0).sincePrevious, qint64(1000));
    QCOMPARE(model.index(0, TrafficModel::ColumnDelta).data().toString(), QStringLiteral("+1.000"));
    QCOMPARE(model.index(2, TrafficModel::ColumnSummary).data().toString(), QStringLiteral("frame 6"));
}

void TestGuiTraffic::heldFramesStayWithinTheBound()
{
    TrafficView view;
    view.model()->setCapacity(5);
    view.findChild<QPushButton *>(QStringLiteral("pauseButton"))->click();
    view.addFrames(entries(0, 8));
    auto *count = view.findChild<QLabel *>(QStringLiteral("trafficCount"));
    QVERIFY2(count->text().contains(QLatin1String("5 held")), qPrintable(count->text()));
    QVERIFY2(count->text().contains(QLatin1String("3 oldest dropped")), qPrintable(count->text()));
    view.findChild<QPushButton *>(QStringLiteral("pauseButton"))->click();
    QCOMPARE(view.model()->rowCount(), 5);
    QCOMPARE(view.model()->index(0, TrafficModel::ColumnSummary).data().toString(), QStringLiteral("frame 3"));
}

void TestGuiTraffic::clearForgetsEverything()
{
    TrafficView view;
    view.model()->setCapacity(2);
    view.addFrames(entries(0, 4));
    view.findChild<QPushButton *>(QStringLiteral("pauseButton"))->click();
    view.addFrames(entries(4, 1));
    view.findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
    view.findChild<QPushButton *>(QStringLiteral("pauseButton"))->click();
    QCOMPARE(view.model()->rowCount(), 0);
    QCOMPARE(view.model()->dropped(), quint64(0));
    view.addFrames(entries(10, 1));
    QCOMPARE(view.model()->entry(0).number, quint64(1));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("trafficCount"))->text(), QStringLiteral("1 of 1 frames"));
}

void TestGuiTraffic::framesComeInBatches()
{
    TrafficLink link;
    QVERIFY(link.open());
    QByteArray burst;
    constexpr int FRAMES = 200;
    for (int i = 0; i < FRAMES; ++i)
        burst += FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, 0x12, QByteArray::fromHex("05"));
    const QDateTime before = QDateTime::currentDateTime();
    const QList<TrafficEntry> seen = link.fromStation(burst, FRAMES);
    QCOMPARE(seen.size(), FRAMES);
    QVERIFY2(link.batches < FRAMES / 10, qPrintable(QString::number(link.batches)));
    for (int i = 0; i < FRAMES; ++i) {
        QVERIFY(seen.at(i).time >= before);
        QVERIFY(i == 0 || seen.at(i).time >= seen.at(i - 1).time);
    }
}

void TestGuiTraffic::relayedNodeIsNamedAsNode()
{
    TrafficLink link;
    QVERIFY(link.open());
    const DeviceRef relayed{DEVICE_NODE, NODE_ID, STATION_ID};
    const QString label = QStringLiteral("基站 1234 › 节点 0A1B2C");

    const QList<TrafficEntry> command = link.fromHost(Relay::wrapCommand(STATION_ID, 1, nodeCommand(FunctionCode::READ_NODE)), 1);
    QCOMPARE(command.first().device, relayed);
    QCOMPARE(command.first().deviceText, label);

    const QByteArray nodeReply = FakeTransport::deviceFrame(DEVICE_NODE, NODE_ID, FunctionCode::READ_NODE, QByteArray::fromHex("01"));
    const QList<TrafficEntry> reply = link.fromStation(FakeTransport::forwardedFrame(STATION_ID, nodeReply), 1);
    QCOMPARE(reply.first().device, relayed);
    QCOMPARE(reply.first().deviceText, label);

    // A command straight to a node is the node's too.
    const QList<TrafficEntry> direct = link.fromHost(nodeCommand(FunctionCode::READ_NODE), 1);
    QCOMPARE(direct.first().device, (DeviceRef{DEVICE_NODE, NODE_ID, QString()}));
}

void TestGuiTraffic::apnRegistersNeverShow_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("the APN texts") << 196 << 20 << true;
    QTest::newRow("the password's length") << 195 << 1 << true;
    QTest::newRow("a range that ends in them") << 180 << 20 << true;
    QTest::newRow("registers below") << 0 << 40 << false;
}

// The station's reply to a register read that meets its APN texts may hold
// the password, whatever command asked for it.
void TestGuiTraffic::apnRegistersNeverShow()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, hidden);
    TrafficLink link;
    QVERIFY(link.open());
    TrafficView view;
    view.addFrames(link.fromStation(registerReply(start, length), 1));
    view.list()->selectRow(0);
    const auto panes = view.findChildren<QPlainTextEdit *>();
    QCOMPARE(panes.size(), 2);
    const QString shown = panes.at(0)->toPlainText() + panes.at(1)->toPlainText()
        + view.model()->index(0, TrafficModel::ColumnSummary).data().toString();
    QCOMPARE(shown.contains(QLatin1String("pppp")), !hidden);
    QCOMPARE(shown.contains(QLatin1String("70 70 70")), !hidden);
    QCOMPARE(view.model()->entry(0).bytes().size() < 10, hidden);
}

QTEST_MAIN(TestGuiTraffic)
#include "tst_guitraffic.moc"
