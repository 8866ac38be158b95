#include <QtTest>

#include <QAction>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include <functional>
#include <memory>

#include "argcheck.h"
#include "connectionbar.h"
#include "devicepanel.h"
#include "devicetreemodel.h"
#include "embeddedsimulator.h"
#include "mainwindow.h"
#include "plan.h"
#include "simfixture.h"
#include "simulator.h"
#include "simthread.h"
#include "workbench.h"

#include "freeport.h"
#include "offscreensanitizer.h"

namespace {

constexpr int COMMAND_LIMIT_MS = 60000;

} // namespace

// The window under a crowd of stations and on links that go quiet: the
// link keeps its answers going whatever the window does, and the window
// tells the truth about the link and the devices.
class TestGuiCrowd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentDeviceShowsAtOnce();
    void upgradeEmptiesFirmwareColumn();
    // Renames the simulator's station: keep it last.
    void changeIdRenamesEntryAndEntriesCanBeRemoved();
    // Leaves the built-in simulator.
    void reportsAnsweredWhileWindowIsBusy();

private:
    // Runs the request and waits for it to end.
    TaskOutcome runAndWait(const CommandRequest &request);

    QTemporaryDir scratch;
    std::unique_ptr<MainWindow> window;
};

void TestGuiCrowd::initTestCase()
{
    EmbeddedSimulator::install();
    QVERIFY(scratch.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    QCoreApplication::setOrganizationName(QStringLiteral("parklink-test"));
    window = std::make_unique<MainWindow>();
    window->start(true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE_WITH_TIMEOUT(window->connectionBar()->linkState(), ConnectionBar::Open, 5000);
}

void TestGuiCrowd::cleanupTestCase()
{
    window.reset();
}

TaskOutcome TestGuiCrowd::runAndWait(const CommandRequest &request)
{
    bool ended = false;
    TaskOutcome outcome = TaskOutcome::Failed;
    const QMetaObject::Connection watch = connect(
        window->workbench(), &Workbench::commandFinished, this,
        [&](const CommandRequest &, TaskOutcome end, const QString &text) {
            if (end != TaskOutcome::Done)
                qWarning("%s ended: %s", qPrintable(request.command), qPrintable(text));
            ended = true;
            outcome = end;
        });
    UsageError refusal{QString()};
    if (window->workbench()->run(request, &refusal))
        ended = QTest::qWaitFor([&ended]() { return ended; }, COMMAND_LIMIT_MS);
    else
        qWarning("refused: %s", qPrintable(refusal.text));
    disconnect(watch);
    return outcome;
}

void TestGuiCrowd::reportsAnsweredWhileWindowIsBusy()
{
    constexpr int STATIONS = 10;
    ConnectionBar *bar = window->connectionBar();
    bar->connectButton()->click();
    const quint16 port = freePort();
    ConnectionChoice listen = bar->choice();
    listen.kind = ConnectionChoice::Listen;
    listen.port = port;
    bar->setChoice(listen);
    bar->connectButton()->click();
    SimThread crowd(simCrowdConfig(STATIONS, port, 500));
    QVERIFY(crowd.isStarted());
    // The server lists its stations and where they dial in from, each by
    // its ID once it has reported.
    QTRY_COMPARE_WITH_TIMEOUT(bar->stations().size(), STATIONS, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(bar->stations().first().startsWith(simCrowdStationId(0) + QStringLiteral(" from 127.0.0.1:")),
                             5000);

    // A window that stops for longer than a station waits for its answer
    // (a slow repaint, a modal dialog's own work): the reports are answered
    // all the same.
    QThread::msleep(SimConfig().answerTimeoutMs + 1000);
    QTest::qWait(1000);
    const QStringList problems = crowd.problems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The window says it is behind: lines shown late or left out.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->backlogText().isEmpty(), 5000);

    // Each station shows when it was last heard and the voltage its
    // heartbeat told.
    const QModelIndex station = window->deviceModel()->indexOf({DEVICE_STATION, simCrowdStationId(STATIONS - 1), QString()});
    QVERIFY(station.isValid());
    QVERIFY(!station.siblingAtColumn(DeviceTreeModel::ColumnLastSeen).data().toString().isEmpty());
    QVERIFY2(station.siblingAtColumn(DeviceTreeModel::ColumnVoltage).data().toString().endsWith(QLatin1String(" V")),
             qPrintable(station.siblingAtColumn(DeviceTreeModel::ColumnVoltage).data().toString()));
}

void TestGuiCrowd::silentDeviceShowsAtOnce()
{
    ConnectionBar *bar = window->connectionBar();
    const QString connected = bar->stateText();
    UsageError refusal{QString()};
    // No station 7777 answers; the read resends until it gives up.
    QVERIFY(window->workbench()->run(deviceCommand(QStringLiteral("read"), DEVICE_STATION, QStringLiteral("7777")),
                                     &refusal));
    QTRY_VERIFY_WITH_TIMEOUT(bar->stateText().contains(QLatin1String("no answer for")), 10000);
    QVERIFY(window->workbench()->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!window->workbench()->isBusy(), COMMAND_LIMIT_MS);
    QCOMPARE(bar->stateText(), connected);

    // A device that answers never shows as silent.
    QCOMPARE(runAndWait(deviceCommand(QStringLiteral("read"), DEVICE_STATION, QStringLiteral("1234"))),
             TaskOutcome::Done);
    QCOMPARE(bar->stateText(), connected);
}

void TestGuiCrowd::changeIdRenamesEntryAndEntriesCanBeRemoved()
{
    DeviceTreeModel *devices = window->deviceModel();
    const DeviceRef old{DEVICE_STATION, QStringLiteral("1234"), QString()};
    const DeviceRef renamed{DEVICE_STATION, QStringLiteral("1235"), QString()};
    const DeviceRef node{DEVICE_NODE, QStringLiteral("0A1B2C"), old.id};
    devices->note(node);
    QCOMPARE(runAndWait(deviceCommand(QStringLiteral("change-id"), DEVICE_STATION, old.id, {renamed.id})),
             TaskOutcome::Done);
    QVERIFY(!devices->indexOf(old).isValid());
    const QModelIndex station = devices->indexOf(renamed);
    QVERIFY(station.isValid());
    QCOMPARE(devices->indexOf(node).parent(), station);
    QCOMPARE(devices->deviceAt(devices->indexOf(node)).via, renamed.id);

    // An entry goes from the list with the nodes behind it, by the Delete
    // key on the tree.
    DevicePanel *panel = window->devicePanel();
    panel->select(renamed);
    panel->tree()->setFocus();
    QTest::keyClick(panel->tree(), Qt::Key_Delete);
    QVERIFY(!devices->indexOf(renamed).isValid());
    QVERIFY(!devices->indexOf(node).isValid());
    // Heard again, it comes back as a new entry.
    devices->note(renamed);
    QVERIFY(devices->indexOf(renamed).isValid());
}

void TestGuiCrowd::upgradeEmptiesFirmwareColumn()
{
    const DeviceRef node{DEVICE_NODE, QStringLiteral("0D0E0F"), QString()};
    DeviceTreeModel *devices = window->deviceModel();
    devices->noteFirmware(node, QStringLiteral("010200"));
    const QString image = scratch.filePath(QStringLiteral("KT_NODE_F.V_010300_V.bin"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, '\x5A'));
    file.close();
    QCOMPARE(runAndWait(deviceCommand(QStringLiteral("upgrade"), DEVICE_NODE, node.id, {image})), TaskOutcome::Done);
    // Whatever the node runs now, it is not the old version.
    QCOMPARE(devices->indexOf(node).siblingAtColumn(DeviceTreeModel::ColumnFirmware).data().toString(), QString());
}

QTEST_MAIN(TestGuiCrowd)
#include "tst_guicrowd.moc"
