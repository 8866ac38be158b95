/*
 * Exercises the traffic monitor: the bounded frame list, the view's pause, clear, filters, save,
 * log, copy, scrolling and hex pane, the raw-frame send box, firmware image summaries and the
 * frequency chart. Frames come either from entryAt, which builds entries directly one second
 * apart, or from TrafficLink, which runs a real loopback TCP link through KTConnectionManager so a
 * TrafficTap sees bytes in both directions and hands them on in batches. Filter, label and save
 * tests use TrafficLink::conversation, whose four frames involve a relayed node, its station and a
 * second station. File-writing tests share the fixture's scratch directory.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>

#include "connection/ktconnectionmanager.h"
#include "connection/kttcpclient.h"
#include "connrecorder.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"
#include "core/common/options.h"
#include "faketransport.h"
#include "firmwareimage.h"
#include "frequencychart.h"
#include "mainwindow.h"
#include "rawsendbox.h"
#include "trafficdescriber.h"
#include "trafficmodel.h"
#include "traffictap.h"
#include "trafficview.h"

#include "offscreensanitizer.h"

namespace {

// Shared by the frame builders and the expected device labels; the station ID has four hex digits
// and the node ID six, the lengths rawInputIsChecked expects the send box to require.
const QString STATION_ID = QStringLiteral("1234");
const QString NODE_ID = QStringLiteral("0A1B2C");
const QString OTHER_STATION_ID = QStringLiteral("5678");

// Builds an entry as if a station frame with code 0x12 arrived `second` seconds after a fixed base
// time, so consecutive calls are exactly 1000 ms apart. The one data byte is `second` truncated to
// a char, so each frame's bytes differ, and the summary "frame N" lets tests tell which entries
// survived.
TrafficEntry entryAt(int second)
{
    TrafficEntry entry;
    entry.passage.time = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)).addSecs(second);
    entry.device = DeviceRef{DEVICE_STATION, STATION_ID, QString()};
    // Filled through the describer so these entries are labelled the way captured ones are.
    entry.deviceText = TrafficDescriber::deviceText(entry.device);
    entry.summary = QStringLiteral("frame %1").arg(second);
    entry.bytes = FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, 0x12, QByteArray(1, char(second)));
    entry.length = entry.bytes.size();
    return entry;
}

// Returns entries first..first+count-1; for example entries(5, 2) gives "frame 5" and "frame 6".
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
    // DIRECTION_TO_DEVICE makes this a host-to-device frame, the form the host sends.
    return FrameFormat::buildFrame(frame, DIRECTION_TO_DEVICE);
}

// A station's reply to a read of registers `start`..`start + length - 1`.
QByteArray registerReply(int start, int length)
{
    // Payload is 0x01, then start and length as big-endian 16-bit values, then `length` filler
    // bytes of 'p' (0x70). For start 196, length 20 this is 01 00 C4 00 14 followed by twenty
    // 'p's; the filler is what apnRegistersNeverShow searches for as "pppp" and "70 70 70".
    QByteArray data = QByteArray::fromHex("01");
    data += char(start >> 8);
    data += char(start & 0xFF);
    data += char(length >> 8);
    data += char(length & 0xFF);
    data += QByteArray(length, 'p');
    return FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, FunctionCode::READ_STATION, data);
}

// A station frame with code 0x12 and one data byte; passing OTHER_STATION_ID gives the same frame
// from a second station.
QByteArray stationReport(const QString &id)
{
    return FakeTransport::deviceFrame(DEVICE_STATION, id, 0x12, QByteArray::fromHex("05"));
}

// What a view shows of its frames: device, direction, code and summary.
QStringList rowsOf(const TrafficView &view)
{
    QStringList rows;
    const QAbstractItemModel *shown = view.list()->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        QStringList cells;
        // Reads the list's own model, which is the filtered one, so rows hidden by filters are
        // left out; this fixed column order is what makes two views' strings comparable.
        for (int column : {TrafficModel::ColumnDirection, TrafficModel::ColumnDevice, TrafficModel::ColumnCode,
                           TrafficModel::ColumnSummary})
            cells << shown->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Selecting the row fills the detail panes; every plain-text pane plus the row's summary is then
// concatenated into one string that tests can search for anything the view shows of that frame.
// `row` indexes the filtered list, and the call changes the selection.
QString shownTexts(TrafficView &view, int row)
{
    view.list()->selectRow(row);
    QString text;
    for (QPlainTextEdit *pane : view.findChildren<QPlainTextEdit *>())
        text += pane->toPlainText();
    return text + view.list()->model()->index(row, TrafficModel::ColumnSummary).data().toString();
}

// Types into the box the frame of the current test data: kind, id, via,
// code and data.
void typeRawFrame(RawSendBox *box)
{
    // QFETCH reads the current test row, so this helper works only when called from a test slot
    // whose _data function declared the columns of rawFrameColumns.
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, via);
    QFETCH(QString, code);
    QFETCH(QString, data);
    // The kind travels through the table as int and is cast back here; an empty via leaves the
    // frame unrelayed.
    box->setDevice(DeviceRef{DeviceType(kind), id, via});
    box->findChild<QLineEdit *>(QStringLiteral("rawCode"))->setText(code);
    box->findChild<QLineEdit *>(QStringLiteral("rawData"))->setText(data);
}

// Both raw-frame data functions call this first so their rows line up; rawInputIsChecked_data adds
// a sixth column after these five.
void rawFrameColumns()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("data");
}

} // namespace

// A station on the other end of a real TCP link, played by the test: what
// it writes comes in, what the host sends goes out, both through a tap.
class TrafficLink
{
public:
    // Listens on a port the OS picks on loopback and points a new client at that port; the tap
    // watches the manager, so frames sent and received over the link both reach it.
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
        // Runs before the server, manager and tap members are destroyed, since members go only
        // after this body finishes.
        manager.close();
        connFlushDeletes();
    }

    bool open()
    {
        // The spy exists before open() so a sigConnectionCome emitted during opening is not
        // missed. Success needs the manager to open, the server to accept within 5 s, and the
        // signal to be already seen or to arrive within another 5 s. The accepted socket becomes
        // `station`, which fromStation writes to, so callers must check that open returned true.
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
    // Sends as the host would, then waits for the tap to pass on `frames` entries; the station
    // socket never needs to read them.
    QList<TrafficEntry> fromHost(const QByteArray &bytes, int frames)
    {
        manager.sendData(bytes);
        return collect(frames);
    }
    // A command relayed to a node, the node's answer, a report from the
    // station and one from another station.
    QList<TrafficEntry> conversation()
    {
        const QByteArray nodeReply =
            FakeTransport::deviceFrame(DEVICE_NODE, NODE_ID, FunctionCode::READ_NODE, QByteArray::fromHex("01"));
        // Each call waits for its own frames before the next, so the returned order is fixed:
        // relayed command, forwarded node reply, then the two reports, which go out in a single
        // write.
        QList<TrafficEntry> seen = fromHost(Relay::wrapCommand(STATION_ID, 1, nodeCommand(FunctionCode::READ_NODE)), 1);
        seen += fromStation(FakeTransport::forwardedFrame(STATION_ID, nodeReply), 1);
        seen += fromStation(stationReport(STATION_ID) + stationReport(OTHER_STATION_ID), 2);
        return seen;
    }

    QTcpServer server;
    KTConnectionManager manager;
    TrafficTap tap;
    QTcpSocket *station = nullptr;
    // Counts framesSeen emissions over the link's whole life, not per collect call;
    // framesComeInBatches reads it after one burst on a fresh link.
    int batches = 0;

private:
    QList<TrafficEntry> collect(int frames)
    {
        QList<TrafficEntry> seen;
        // Connected before waiting so no batch is missed; the lambda captures the local list by
        // reference, which is why it is disconnected before returning.
        const QMetaObject::Connection taken = QObject::connect(
            &tap, &TrafficTap::framesSeen, [&](const QList<TrafficEntry> &batch) {
                seen += batch;
                ++batches;
            });
        // Spins the event loop up to 10 s. On timeout it only warns and returns the short list, so
        // the caller's own comparisons report the failure; a batch may also overshoot and return
        // more than `frames`.
        if (!QTest::qWaitFor([&]() { return seen.size() >= frames; }, 10000))
            qWarning("the tap passed on %d of %d frames", int(seen.size()), frames);
        QObject::disconnect(taken);
        return seen;
    }
};

// Each private slot is a test; a slot ending in _data fills the table for the slot of the same
// name, which QtTest then runs once per row.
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
    void filterListsEachDeviceOnce();
    void filterByDeviceDirectionCodeAndText_data();
    void filterByDeviceDirectionCodeAndText();
    void savedTrafficOpensAgain_data();
    void savedTrafficOpensAgain();
    void logKeepsEveryFrameAsItComes();
    void copiesSelectedFramesAsHex();
    void autoScrollSurvivesResize();
    void hexFitsItsPane();
    void rawFramesAreBuiltForTheDevice_data();
    void rawFramesAreBuiltForTheDevice();
    void rawInputIsChecked_data();
    void rawInputIsChecked();
    void rawFrameRepeats();
    void firmwareImageIsDescribed_data();
    void firmwareImageIsDescribed();
    void frequencyChartMarksOwnChannels();
    void frequencyChartRemindsWhenScanIsDone();

private:
    // One temporary directory for the whole run; tests use distinct file names or per-row
    // subfolders so rows never overwrite each other.
    QTemporaryDir scratch;
};

void TestGuiTraffic::listKeepsTheNewestAndCountsTheDropped()
{
    // Capacity 3, then 7 frames in two batches: rowsInserted fires once per batch even though the
    // first batch of 5 already overflows. The model keeps frames 4, 5 and 6 and counts 4 dropped.
    // Numbers start at 1, so frame 4 is number 5 and frame 6 number 7, and the first kept row's
    // delta is taken from frame 3, which was dropped: 1000 ms, shown as "+1.000".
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
    // While paused, 8 frames arrive at capacity 5: the label must report 5 held and 3 dropped, so
    // held frames obey the same bound, and after resuming the list starts at frame 3.
    TrafficView view;
    view.model()->setCapacity(5);
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
    view.addFrames(entries(0, 8));
    auto *count = view.findChild<QLabel *>(QStringLiteral("trafficCount"));
    QVERIFY2(count->text().contains(QLatin1String("5 held")), qPrintable(count->text()));
    QVERIFY2(count->text().contains(QLatin1String("3 oldest dropped")), qPrintable(count->text()));
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
    QCOMPARE(view.model()->rowCount(), 5);
    QCOMPARE(view.model()->index(0, TrafficModel::ColumnSummary).data().toString(), QStringLiteral("frame 3"));
}

void TestGuiTraffic::clearForgetsEverything()
{
    // Capacity 2 with 4 frames shown and 2 dropped, then one more held while paused. Clear must
    // forget the shown rows, the held frame and the dropped count, and restart numbering: the next
    // frame is number 1 and the label reads "1 of 1 frames".
    TrafficView view;
    view.model()->setCapacity(2);
    view.addFrames(entries(0, 4));
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
    view.addFrames(entries(4, 1));
    view.findChild<QAbstractButton *>(QStringLiteral("clearButton"))->click();
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
    QCOMPARE(view.model()->rowCount(), 0);
    QCOMPARE(view.model()->dropped(), quint64(0));
    view.addFrames(entries(10, 1));
    QCOMPARE(view.model()->entry(0).number, quint64(1));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("trafficCount"))->text(), QStringLiteral("1 of 1 frames"));
}

void TestGuiTraffic::framesComeInBatches()
{
    // 200 reports written at once must all arrive in fewer than 20 framesSeen emissions (FRAMES /
    // 10), timed no earlier than the write, in non-decreasing time order, and tagged as coming
    // over the TCP client connection.
    TrafficLink link;
    QVERIFY(link.open());
    QByteArray burst;
    constexpr int FRAMES = 200;
    for (int i = 0; i < FRAMES; ++i)
        burst += stationReport(STATION_ID);
    const QDateTime before = QDateTime::currentDateTime();
    const QList<TrafficEntry> seen = link.fromStation(burst, FRAMES);
    QCOMPARE(seen.size(), FRAMES);
    QVERIFY2(link.batches < FRAMES / 10, qPrintable(QString::number(link.batches)));
    for (int i = 0; i < FRAMES; ++i) {
        QVERIFY(seen.at(i).passage.time >= before);
        QVERIFY(i == 0 || seen.at(i).passage.time >= seen.at(i - 1).passage.time);
    }
    QCOMPARE(seen.first().passage.connection, std::optional<ConnectionType>(CONNECTION_TCP_CLIENT));
}

void TestGuiTraffic::relayedNodeIsNamedAsNode()
{
    // The relayed command and its forwarded reply must both be attributed to the node with the
    // station as via, under the combined station-and-node label; a command sent straight to the
    // node gets an empty via.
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
    // Rows around the registers treated as sensitive: a read starting at 196, the single register
    // 195, and 180..199, which runs into them, must be hidden; registers 0..39 stay visible.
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
    // The reply goes through a real link and tap, as live traffic does.
    view.addFrames(link.fromStation(registerReply(start, length), 1));
    const QString shown = shownTexts(view, 0);
    // The filler must appear neither as text nor as hex in any pane or the summary, and when
    // hidden the stored bytes themselves must be under 10 long, so it is cut from the entry, not
    // just masked; a visible 40-register reply keeps its full length.
    QCOMPARE(shown.contains(QLatin1String("pppp")), !hidden);
    QCOMPARE(shown.contains(QLatin1String("70 70 70")), !hidden);
    QCOMPARE(view.model()->entry(0).bytes.size() < 10, hidden);
}

void TestGuiTraffic::filterListsEachDeviceOnce()
{
    TrafficLink link;
    QVERIFY(link.open());
    TrafficView view;
    view.addFrames(link.conversation());
    auto *devices = view.findChild<QComboBox *>(QStringLiteral("deviceFilter"));
    QStringList listed;
    // Index 0 is the catch-all entry (the filter test selects it for an empty device), so listing
    // starts at 1; each device must appear once, the node included although it is only ever
    // reached through the station.
    for (int i = 1; i < devices->count(); ++i)
        listed << devices->itemText(i);
    QCOMPARE(listed, (QStringList{QStringLiteral("基站 1234"), QStringLiteral("节点 0A1B2C"), QStringLiteral("基站 5678")}));
}

void TestGuiTraffic::filterByDeviceDirectionCodeAndText_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    // Counts against the four conversation frames, one sent and three received. A node matches its
    // command and reply; station 1234 matches its own report plus its node's two; direction 1 is
    // sent and 2 received; the row names code f2 as the relayed node's, matching both node frames;
    // 0x12 and 0x12 written as "0x12" match the two reports; text 5678 matches only the other
    // station.
    QTest::newRow("everything") << QString() << 0 << QString() << QString() << 4;
    QTest::newRow("a node: its whole conversation") << QStringLiteral("节点 0A1B2C") << 0 << QString() << QString() << 2;
    QTest::newRow("a station: its nodes too") << QStringLiteral("基站 1234") << 0 << QString() << QString() << 3;
    QTest::newRow("another station") << QStringLiteral("基站 5678") << 0 << QString() << QString() << 1;
    QTest::newRow("sent") << QString() << 1 << QString() << QString() << 1;
    QTest::newRow("received") << QString() << 2 << QString() << QString() << 3;
    QTest::newRow("received from the node") << QStringLiteral("节点 0A1B2C") << 2 << QString() << QString() << 1;
    QTest::newRow("a relayed node's code") << QString() << 0 << QStringLiteral("f2") << QString() << 2;
    QTest::newRow("a code as 0x..") << QString() << 0 << QStringLiteral("0x12") << QString() << 2;
    QTest::newRow("text") << QString() << 0 << QString() << QStringLiteral("5678") << 1;
}

void TestGuiTraffic::filterByDeviceDirectionCodeAndText()
{
    QFETCH(QString, device);
    QFETCH(int, direction);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(int, rows);
    TrafficLink link;
    QVERIFY(link.open());
    TrafficView view;
    view.addFrames(link.conversation());
    auto *devices = view.findChild<QComboBox *>(QStringLiteral("deviceFilter"));
    // All four filters apply together; the label must begin "N of 4", so the total still counts
    // frames the filters hide.
    devices->setCurrentIndex(device.isEmpty() ? 0 : devices->findText(device));
    view.findChild<QComboBox *>(QStringLiteral("directionFilter"))->setCurrentIndex(direction);
    view.findChild<QLineEdit *>(QStringLiteral("codeFilter"))->setText(code);
    view.findChild<QLineEdit *>(QStringLiteral("textFilter"))->setText(text);
    QCOMPARE(view.list()->model()->rowCount(), rows);
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("trafficCount"))->text().startsWith(QStringLiteral("%1 of 4").arg(rows)));
}

void TestGuiTraffic::savedTrafficOpensAgain_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pcapng") << QStringLiteral("traffic.pcapng");
    QTest::newRow("JSON lines") << QStringLiteral("traffic.jsonl");
}

// What is saved opens again as it was shown, frames held while paused
// included, and a hidden frame stays hidden.
void TestGuiTraffic::savedTrafficOpensAgain()
{
    QFETCH(QString, name);
    TrafficLink link;
    QVERIFY(link.open());
    TrafficView view;
    view.addFrames(link.conversation());
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
    // This reply arrives while paused, so it is held rather than shown, yet the save must include
    // it: rowsOf(view) is compared after resuming, when the view has five rows, and row 4 is this
    // reply.
    view.addFrames(link.fromStation(registerReply(196, 20), 1));
    const QString path = scratch.filePath(name);
    QString error;
    QVERIFY2(view.saveTo(path, &error), qPrintable(error));
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();

    TrafficView opened;
    QVERIFY2(opened.openCapture(path, &error), qPrintable(error));
    // Times must match exactly, so both formats have to keep them at the model's precision.
    QCOMPARE(rowsOf(opened), rowsOf(view));
    for (int row = 0; row < view.model()->rowCount(); ++row)
        QCOMPARE(opened.model()->entry(row).passage.time, view.model()->entry(row).passage.time);
    // Row 4 is the register reply, which must stay hidden after reopening; row 1 is the forwarded
    // node reply, whose node ID must still show.
    QVERIFY(!shownTexts(opened, 4).contains(QLatin1String("pppp")));
    QVERIFY(shownTexts(opened, 1).contains(QLatin1String("0A1B2C")));
}

void TestGuiTraffic::logKeepsEveryFrameAsItComes()
{
    TrafficLink link;
    QVERIFY(link.open());
    TrafficView view;
    const QString path = scratch.filePath(QStringLiteral("log.jsonl"));
    QString error;
    // Started before any frame arrives, so each frame becomes one line as it is added: four for
    // the conversation.
    QVERIFY2(view.startLog(path, &error), qPrintable(error));
    view.addFrames(link.conversation());
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count('\n'), 4);
    // Paused, the list waits; the log does not.
    view.findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
    view.addFrames(link.fromStation(stationReport(STATION_ID), 1));
    // The second readAll continues where the first stopped, so it sees only the frame added while
    // paused, which shows the log is written without waiting for resume.
    QCOMPARE(log.readAll().count('\n'), 1);
    view.stopLog();
    TrafficView opened;
    QVERIFY2(opened.openCapture(path, &error), qPrintable(error));
    // After stopLog the log opens as a capture holding all five frames.
    QCOMPARE(opened.model()->rowCount(), 5);
}

void TestGuiTraffic::copiesSelectedFramesAsHex()
{
    TrafficView view;
    view.addFrames(entries(0, 3));
    // Rows 0 and 2 are selected; selectedHex must give one line per selected row in row order. The
    // lines may contain spaces because QByteArray::fromHex skips non-hex characters.
    view.list()->selectionModel()->select(view.list()->model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.list()->selectionModel()->select(view.list()->model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QStringList lines = view.selectedHex().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QByteArray::fromHex(lines.at(0).toLatin1()), view.model()->entry(0).bytes);
    QCOMPARE(QByteArray::fromHex(lines.at(1).toLatin1()), view.model()->entry(2).bytes);
    QVERIFY(lines.at(1).startsWith(QLatin1String("AA AA 00 12 34 12")));
}

// Following the newest frame does not depend on where the scroll bar was
// left by a resize.
void TestGuiTraffic::autoScrollSurvivesResize()
{
    TrafficView view;
    view.resize(800, 400);
    // The view is shown and exposed so the scroll bar has a real range; processEvents after each
    // resize or insert lets the layout and range update before the bar is read.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.addFrames(entries(0, 200));
    QScrollBar *scroll = view.list()->verticalScrollBar();
    QCOMPARE(scroll->value(), scroll->maximum());
    view.resize(800, 300);
    QCoreApplication::processEvents();
    view.addFrames(entries(200, 5));
    QCoreApplication::processEvents();
    // After the resize changed the range, new rows must still leave the bar at its maximum, not
    // where the resize left it.
    QCOMPARE(scroll->value(), scroll->maximum());

    // With following off and the bar moved to the top, new rows must leave it there.
    view.findChild<QCheckBox *>(QStringLiteral("followTraffic"))->setChecked(false);
    scroll->setValue(0);
    view.addFrames(entries(205, 5));
    QCoreApplication::processEvents();
    QCOMPARE(scroll->value(), 0);
}

// The bytes of a long frame are laid out in lines the pane shows whole,
// however narrow it is made.
void TestGuiTraffic::hexFitsItsPane()
{
    TrafficView view;
    view.resize(900, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TrafficEntry entry = entryAt(0);
    // A 60-byte payload makes a frame long enough to need several hex lines at every width tried.
    entry.bytes = FakeTransport::deviceFrame(DEVICE_STATION, STATION_ID, 0x12, QByteArray(60, 'x'));
    view.addFrames({entry});
    view.list()->selectRow(0);
    auto *hex = view.findChild<QPlainTextEdit *>(QStringLiteral("trafficHex"));
    for (int width : {300, 480, 700}) {
        // The hex pane gets `width` pixels and the list the rest of the 900.
        view.splitter()->setSizes({900 - width, width});
        QCoreApplication::processEvents();
        const QStringList lines = hex->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 5);
        QCOMPARE(lines.first().left(8), QStringLiteral("0000  AA"));
        for (const QString &line : lines)
            QVERIFY2(hex->fontMetrics().horizontalAdvance(line) <= hex->viewport()->width(), qPrintable(line));
    }
}

void TestGuiTraffic::rawFramesAreBuiltForTheDevice_data()
{
    // Rows cover spaced and unspaced data, lower-case ID and code, a node relayed through a
    // station, and an empty data field.
    rawFrameColumns();
    QTest::newRow("station") << int(DEVICE_STATION) << QStringLiteral("1234") << QString() << QStringLiteral("52")
                             << QStringLiteral("01 00 00 00 10");
    QTest::newRow("node, lower case") << int(DEVICE_NODE) << QStringLiteral("0a1b2c") << QString()
                                      << QStringLiteral("f2") << QStringLiteral("0100000010");
    QTest::newRow("node through a station") << int(DEVICE_NODE) << QStringLiteral("0A1B2C") << QStringLiteral("1234")
                                            << QStringLiteral("F2") << QStringLiteral("01");
    QTest::newRow("DTU, no data") << int(DEVICE_DTU) << QStringLiteral("0D0E0F") << QString() << QStringLiteral("12")
                                  << QString();
}

// What the box sends is read back as the very frame that was typed, by
// the same reader that reads the traffic.
void TestGuiTraffic::rawFramesAreBuiltForTheDevice()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, via);
    QFETCH(QString, code);
    QFETCH(QString, data);
    RawSendBox box;
    typeRawFrame(&box);
    QString problem;
    const QByteArray bytes = box.frame(&problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    FrameReader reader;
    int stray = 0;
    // The box's output must read back as exactly one host-to-device frame with stray left at 0.
    const QList<ReadFrame> found = reader.find(bytes, &stray);
    QCOMPARE(found.size(), 1);
    QCOMPARE(stray, 0);
    QVERIFY(found.first().toDevice);
    ReadFrame frame = found.first();
    // A relayed row must be a STATION_RELAY frame addressed to the station; the node frame is
    // taken from what it carries, and value(0) gives a default frame if nothing is carried, so the
    // checks below fail instead of crashing.
    if (!via.isEmpty()) {
        QCOMPARE(frame.frame.id, via);
        QCOMPARE(int(frame.frame.code), int(FunctionCode::STATION_RELAY));
        frame = reader.carried(found.first()).value(0);
    }
    QCOMPARE(TrafficDescriber::deviceOf(frame.frame).kind, DeviceType(kind));
    // The typed ID is upper-cased here, so the box must store IDs in upper case; the code is
    // parsed as hex.
    QCOMPARE(frame.frame.id, id.toUpper());
    QCOMPARE(int(frame.frame.code), code.toInt(nullptr, 16));
    QCOMPARE(frame.frame.data, QByteArray::fromHex(data.toLatin1()));
}

void TestGuiTraffic::rawInputIsChecked_data()
{
    // Each row pairs bad input with a fragment of the expected message. The limits are 255 data
    // bytes sent directly and 248 when relayed, so 256 and 250 bytes exceed them; a code meant for
    // the other device kind is refused.
    rawFrameColumns();
    QTest::addColumn<QString>("problem");
    QTest::newRow("short station ID") << int(DEVICE_STATION) << QStringLiteral("123") << QString()
                                      << QStringLiteral("52") << QString() << QStringLiteral("4 hex digits");
    QTest::newRow("ID not hex") << int(DEVICE_NODE) << QStringLiteral("0A1B2G") << QString() << QStringLiteral("F2")
                                << QString() << QStringLiteral("6 hex digits");
    QTest::newRow("bad station to relay") << int(DEVICE_NODE) << QStringLiteral("0A1B2C") << QStringLiteral("12")
                                          << QStringLiteral("F2") << QString() << QStringLiteral("station's ID");
    QTest::newRow("one digit code") << int(DEVICE_STATION) << QStringLiteral("1234") << QString()
                                    << QStringLiteral("5") << QString() << QStringLiteral("two hex digits");
    QTest::newRow("odd data") << int(DEVICE_STATION) << QStringLiteral("1234") << QString() << QStringLiteral("52")
                              << QStringLiteral("01 0") << QStringLiteral("pairs");
    QTest::newRow("a station's code to a node") << int(DEVICE_NODE) << QStringLiteral("0A1B2C") << QString()
                                                << QStringLiteral("52") << QString() << QStringLiteral("not a code");
    QTest::newRow("a node's code to a station") << int(DEVICE_STATION) << QStringLiteral("1234") << QString()
                                                << QStringLiteral("F2") << QString() << QStringLiteral("not a code");
    QTest::newRow("too much data") << int(DEVICE_STATION) << QStringLiteral("1234") << QString()
                                   << QStringLiteral("52") << QStringLiteral("00").repeated(256)
                                   << QStringLiteral("at most 255");
    QTest::newRow("too much to relay") << int(DEVICE_NODE) << QStringLiteral("0A1B2C") << QStringLiteral("1234")
                                       << QStringLiteral("F2") << QStringLiteral("00").repeated(250)
                                       << QStringLiteral("at most 248");
}

void TestGuiTraffic::rawInputIsChecked()
{
    // Bad input must emit no sendRequested and show the problem in rawResult.
    QFETCH(QString, problem);
    RawSendBox box;
    typeRawFrame(&box);
    QSignalSpy sent(&box, &RawSendBox::sendRequested);
    box.findChild<QPushButton *>(QStringLiteral("rawSend"))->click();
    QCOMPARE(sent.size(), 0);
    const QString shown = box.findChild<QLabel *>(QStringLiteral("rawResult"))->text();
    QVERIFY2(shown.contains(problem), qPrintable(shown));
}

void TestGuiTraffic::rawFrameRepeats()
{
    RawSendBox box;
    box.setDevice(DeviceRef{DEVICE_STATION, STATION_ID, QString()});
    box.findChild<QLineEdit *>(QStringLiteral("rawCode"))->setText(QStringLiteral("52"));
    // findChild without a name takes the first spin box and check box, taken here as the repeat
    // interval and switch.
    box.findChild<QSpinBox *>()->setValue(100);
    QSignalSpy sent(&box, &RawSendBox::sendRequested);
    auto *repeat = box.findChild<QCheckBox *>();
    repeat->setChecked(true);
    // Repeating must send at least three times before unchecking stops it.
    QTRY_VERIFY(sent.size() >= 3);
    repeat->setChecked(false);
    const int sentBeforeStop = sent.size();
    // Input that makes no frame stops the repeating.
    repeat->setChecked(true);
    box.findChild<QLineEdit *>(QStringLiteral("rawCode"))->setText(QStringLiteral("F2"));
    QTRY_VERIFY(!repeat->isChecked());
    QCOMPARE(sent.size(), sentBeforeStop + 1);
}

void TestGuiTraffic::firmwareImageIsDescribed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("summary");
    // Packet counts fit 128-byte packets plus one: 1000 bytes give 7 + 1 = 8, 2048 give 16 + 1 =
    // 17, 128 give 1 + 1 = 2. KiB is rounded to the nearest whole, 1000 bytes showing 1 and 128
    // showing 0; the version is the six name digits in pairs, and an empty file gets only its own
    // message.
    QTest::newRow("node function firmware") << QStringLiteral("KT_NODE_F.V_010203_V.bin") << 1000
                                            << QStringLiteral("节点 function firmware, version 01.02.03, 1000 bytes (1 KiB), 8 packets");
    // A whole number of packets still gets a closing one.
    QTest::newRow("station boot firmware") << QStringLiteral("KT_BASE_B.V_0A0B0C_V.bin") << 2048
                                           << QStringLiteral("基站 boot firmware, version 0A.0B.0C, 2048 bytes (2 KiB), 17 packets");
    QTest::newRow("nameless") << QStringLiteral("image.bin") << 128
                              << QStringLiteral("no version in the name, 128 bytes (0 KiB), 2 packets");
    QTest::newRow("empty") << QStringLiteral("KT_NODE_F.V_010203_V.bin") << 0 << QStringLiteral("the file is empty");
}

void TestGuiTraffic::firmwareImageIsDescribed()
{
    QFETCH(QString, name);
    QFETCH(int, bytes);
    QFETCH(QString, summary);
    // Each row writes into a subfolder named after its data tag, because the node and empty rows
    // share a file name.
    const QString path = scratch.filePath(QStringLiteral("%1/%2").arg(QTest::currentDataTag(), name));
    QDir().mkpath(QFileInfo(path).path());
    QFile image(path);
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(bytes, '\x5A'));
    image.close();
    QCOMPARE(FirmwareImage::inspect(path).summary(), summary);
}

void TestGuiTraffic::frequencyChartMarksOwnChannels()
{
    FrequencyChart chart;
    // Only channel 0 is occupied; own frequencies are in kHz, 422300 showing as 422.3 MHz. Bar 2
    // at 423.3 MHz matches none of them, so it carries no own-channel note, and occupancy() must
    // return what was set.
    QVector<bool> occupied(FREQUENCIES.size());
    occupied[0] = true;
    chart.setOccupancy(occupied);
    chart.setOwnFrequencies({422300, 422800, 490000});
    QCOMPARE(chart.barText(0), QStringLiteral("422.3 MHz: occupied, a channel of this station"));
    QCOMPARE(chart.barText(1), QStringLiteral("422.8 MHz: free, a channel of this station"));
    QCOMPARE(chart.barText(2), QStringLiteral("423.3 MHz: free"));
    QCOMPARE(chart.occupancy(), occupied);
}

void TestGuiTraffic::frequencyChartRemindsWhenScanIsDone()
{
    FrequencyChart chart;
    QSignalSpy ended(&chart, &FrequencyChart::scanWaitEnded);
    // The wait must show at once as waiting and a "Scanning" title, then scanWaitEnded must fire
    // once within QTRY's default timeout and the title must ask for the result.
    chart.scanOrdered(1);
    QVERIFY(chart.isWaitingForScan());
    QVERIFY(chart.chart()->title().startsWith(QLatin1String("Scanning")));
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(chart.chart()->title().contains(QLatin1String("read the result")));
    // The result read ends the reminder.
    chart.setOccupancy(QVector<bool>(FREQUENCIES.size()));
    QCOMPARE(chart.chart()->title(), QStringLiteral("0 of %1 channels occupied").arg(FREQUENCIES.size()));
}

// Creates the application and runs every slot; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestGuiTraffic)
#include "tst_guitraffic.moc"
