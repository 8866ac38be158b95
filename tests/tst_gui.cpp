/*
 * Drives the desktop tool's MainWindow with mouse clicks and key presses and checks what its tabs,
 * device tree, task panel and connection bar show. One window is built in initTestCase on the
 * embedded simulator, with settings redirected to a scratch directory, and all test functions
 * share it; Qt Test runs them in declaration order and many rely on the device, tab, link or form
 * contents earlier ones leave behind. Every command's end reaches the test through
 * Workbench::commandFinished and is recorded in `last`, and clickAndWait waits for its count to
 * grow. Some tests feed TaskResult values or panel calls straight in instead, and a few build
 * their own widgets or simulators.
 */
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTreeView>

#include "bitfieldedit.h"
#include "blockvalues.h"
#include "commandtitle.h"
#include "connpty.h"
#include "connectionbar.h"
#include "core/common/options.h"
#include "core/task/basetask.h"
#include "core/task/zivavovada.h"
#include "devicepanel.h"
#include "devicetabs.h"
#include "devicetreemodel.h"
#include "embeddedsimulator.h"
#include "fieldmark.h"
#include "firmwaretab.h"
#include "frequencychart.h"
#include "language.h"
#include "widgets/ktcombobox.h"
#include "mainwindow.h"
#include "networktab.h"
#include "nodestab.h"
#include "parameterstab.h"
#include "simfixture.h"
#include "simulator.h"
#include "plan.h"
#include "registerstab.h"
#include "screenfit.h"
#include "taskpanel.h"
#include "taskresult.h"
#include "trafficview.h"
#include "workbench.h"

#include "offscreensanitizer.h"

namespace {

// Upper bound for any single command, the 200 KiB upgrades included; used as the wait limit
// everywhere.
constexpr int COMMAND_LIMIT_MS = 60000;

const DeviceRef STATION{DEVICE_STATION, QStringLiteral("1234"), QString()};
// The node is referred to through station 1234, which the tree shows as its parent.
const DeviceRef RELAYED_NODE{DEVICE_NODE, QStringLiteral("0A1B2C"), QStringLiteral("1234")};

// How the last command ended, as the window was told.
struct Ending {
    int count = 0;
    TaskOutcome outcome = TaskOutcome::Done;
    QString text;
};

QPushButton *button(QWidget *parent, const char *name)
{
    // Found by object name, so renaming a button's objectName breaks the tests that look it up.
    auto *found = parent->findChild<QPushButton *>(QLatin1String(name));
    Q_ASSERT(found != nullptr);
    return found;
}

} // namespace

// The desktop tool driven as a technician drives it, with clicks and keys,
// against the built-in simulator (and, for a lost link, a simulator on TCP).
class TestGui : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Test functions run in this order and later ones start from the state earlier ones leave, so
    // moving one changes what the next one tests.
    void opensConnectedOnSimulator();
    void scanFindsStation();
    void readFillsForm();
    void writeHeartbeatReadsBack();
    void badInputIsMarkedAndNeverSent_data();
    void badInputIsMarkedAndNeverSent();
    void emptiedFieldIsRefusedUntilCorrected();
    void hostRefusalMarksItsField();
    void nodeList();
    void apnFormShowsWhatTheStationHolds();
    void focusStaysOnTheButtonPressed();
    void registersShowHex();
    void keysRunTheMainActions();
    void scannedIdsJoinTheTree_data();
    void scannedIdsJoinTheTree();
    void frequencyChartFromStateValues_data();
    void frequencyChartFromStateValues();
    void nodeReadRelayedThroughStation();
    void switchingDeviceKeepsTheTabItHas();
    void scanSaysWhatItFound();
    void nodeOptionsAreNamedSwitches();
    void firmwareUpgradeToDone();
    void cancelDuringUpgrade();
    void guardBeforeStoppingAnUpgrade();
    void trafficShowsFramesAndFilters();
    void linkLostEndsTaskAsFailed();
    void lastStationLeavingEndsTaskAtOnce();
    void typedSerialPortIsOpened();
    void windowSpeaksTheSystemLanguage_data();
    void windowSpeaksTheSystemLanguage();
    void languageMenuSavesTheChoice();
    void taskPanelShowsOnlyThisCommand();
    void taskPanelHeaderMatchesTheState();
    void failedReadBackKeepsTheCommandsOutcome();
    void fitsSmallScreens();
    void restoredGeometryFitsTheScreen_data();
    void restoredGeometryFitsTheScreen();
    void commandTitles_data();
    void commandTitles();

private:
    void click(QWidget *widget);
    void selectDevice(const DeviceRef &device);
    void openTab(QWidget *tab);
    // Clicks and waits for the command it starts to end.
    Ending clickAndWait(QWidget *widget);
    QString firmwareImage(int kib);
    // Runs `action`; answers the question asked before stopping a change with
    // `answer` and returns its text, empty when none was asked.
    QString answerGuard(const std::function<void()> &action, QMessageBox::StandardButton answer);
    // The same for any message box the window opens, by its object name.
    QString answerBox(const QString &name, const std::function<void()> &action, QMessageBox::StandardButton answer);
    void connectTo(const QString &kind);

    // Holds the settings and the firmware images for the whole run and is removed when the test
    // object goes.
    QTemporaryDir scratch;
    // Created in initTestCase and deleted in cleanupTestCase; every test function uses the same
    // window.
    MainWindow *window = nullptr;
    Ending last;
};

void TestGui::initTestCase()
{
    // Installed before the window is built, so its first start can open the built-in simulator.
    EmbeddedSimulator::install();
    QVERIFY(scratch.isValid());
    // Settings are read from and written to the scratch directory, so no saved user choice changes
    // the first start and nothing is left behind.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    QCoreApplication::setOrganizationName(QStringLiteral("parklink-test"));
    window = new MainWindow;
    // Records every command's end; the lambda runs for the window's whole life since it is tied to
    // this object.
    connect(window->workbench(), &Workbench::commandFinished, this,
            [this](const CommandRequest &, TaskOutcome outcome, const QString &text) {
                ++last.count;
                last.outcome = outcome;
                last.text = text;
            });
    window->start(false);
    window->show();
    // Clicks need a window that is mapped and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestGui::cleanupTestCase()
{
    delete window;
}

// Relies on the empty settings directory: nothing saved means the simulator is chosen.
void TestGui::opensConnectedOnSimulator()
{
    // No settings yet: the first start is on the built-in simulator.
    QTRY_COMPARE(window->connectionBar()->linkState(), ConnectionBar::Open);
    QCOMPARE(window->connectionBar()->choice().kind, ConnectionChoice::Sim);
    // Matches both simulator and simulated.
    QVERIFY(window->connectionBar()->stateText().contains(QLatin1String("simulat")));
}

// The later tests select STATION in the tree, which needs this scan to have added it.
void TestGui::scanFindsStation()
{
    const Ending end = clickAndWait(window->devicePanel()->scanButton());
    QCOMPARE(end.outcome, TaskOutcome::Done);
    QVERIFY(window->deviceModel()->indexOf(STATION).isValid());
}

void TestGui::readFillsForm()
{
    selectDevice(STATION);
    ParametersTab *parameters = window->deviceTabs()->parameters();
    openTab(parameters);
    // The form starts empty, so the values checked next come from the read, not from defaults.
    QVERIFY(parameters->fieldText(QStringLiteral("heartbeat")).isEmpty());
    const Ending end = clickAndWait(button(parameters, "readParameters"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    // These are the values the simulated station holds.
    QCOMPARE(parameters->fieldText(QStringLiteral("heartbeat")), QStringLiteral("300"));
    QCOMPARE(parameters->fieldText(QStringLiteral("serverIp")), QStringLiteral("192.168.1.150"));
    QCOMPARE(parameters->fieldText(QStringLiteral("airRate0")), QStringLiteral("5"));
    QVERIFY(parameters->decodedText().startsWith(QStringLiteral("读取基站 1234 的参数成功")));
    // The device tree learns the firmware version from the read.
    const QModelIndex row = window->deviceModel()->indexOf(STATION);
    // The firmware version reaches the tree row through the read's result.
    QCOMPARE(row.siblingAtColumn(DeviceTreeModel::ColumnFirmware).data().toString(), QStringLiteral("010210"));
}

// Relies on readFillsForm having selected the station and left the parameters tab open.
void TestGui::writeHeartbeatReadsBack()
{
    ParametersTab *parameters = window->deviceTabs()->parameters();
    auto *heartbeat = qobject_cast<QLineEdit *>(parameters->field(QStringLiteral("heartbeat")));
    QVERIFY(heartbeat != nullptr);
    // Selecting all first makes the typed text replace the field instead of adding to it.
    heartbeat->selectAll();
    QTest::keyClicks(heartbeat, QStringLiteral("120"));
    Ending end = clickAndWait(button(parameters, "writeParameters"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    QVERIFY2(end.text.startsWith(QStringLiteral("写入基站 1234 参数成功")), qPrintable(end.text));

    // The write is read back: form and decoded text say what the station
    // holds now, not what the read before the write said. The task panel
    // still tells of the write.
    QTRY_VERIFY_WITH_TIMEOUT(last.count > end.count && !window->workbench()->isBusy(), COMMAND_LIMIT_MS);
    QCOMPARE(last.outcome, TaskOutcome::Done);
    QCOMPARE(heartbeat->text(), QStringLiteral("120"));
    QVERIFY2(parameters->decodedText().contains(QStringLiteral("心跳发送周期（秒）：120")), qPrintable(parameters->decodedText()));
    // The panel keeps the write's result text, without its trailing whitespace, even after the
    // read-back.
    QCOMPARE(window->taskPanel()->resultText(), end.text.trimmed());
    QCOMPARE(window->taskPanel()->lastOutcome(), TaskOutcome::Done);
    QVERIFY(!window->taskPanel()->cancelButton()->isEnabled());

    // A second Write with nothing changed sends nothing.
    QSignalSpy tasks(window->workbench(), &Workbench::taskStarted);
    click(button(parameters, "writeParameters"));
    // Time for a task to start if one were going to; none may.
    QTest::qWait(300);
    QVERIFY(!window->workbench()->isBusy());
    QCOMPARE(tasks.count(), 0);

    heartbeat->selectAll();
    QTest::keyClicks(heartbeat, QStringLiteral("7"));
    // The typed 7 is never sent: the read puts back the 120 the station holds.
    end = clickAndWait(button(parameters, "readParameters"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    QCOMPARE(heartbeat->text(), QStringLiteral("120"));
    QVERIFY(parameters->decodedText().contains(QStringLiteral("120")));
}

void TestGui::badInputIsMarkedAndNeverSent_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    // Each row is out of range or not a number for its field, so the form must refuse it before
    // anything is sent.
    QTest::newRow("heartbeat above 65535") << "heartbeat" << "70000";
    QTest::newRow("heartbeat not a number") << "heartbeat" << "12a";
    QTest::newRow("address with a 300") << "serverIp" << "10.0.300.1";
    QTest::newRow("port with a sign") << "serverPort" << "-5";
}

void TestGui::badInputIsMarkedAndNeverSent()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    ParametersTab *parameters = window->deviceTabs()->parameters();
    auto *edit = qobject_cast<QLineEdit *>(parameters->field(field));
    QVERIFY(edit != nullptr);
    // Station reports are answered meanwhile; no task may start.
    QSignalSpy tasks(window->workbench(), &Workbench::taskStarted);
    const int commandsBefore = last.count;
    edit->selectAll();
    QTest::keyClicks(edit, text);
    click(button(parameters, "writeParameters"));
    QVERIFY(isMarkedInvalid(edit));
    QVERIFY(!edit->toolTip().isEmpty());
    QVERIFY(!window->workbench()->isBusy());
    QTest::qWait(300);
    QCOMPARE(last.count, commandsBefore);
    QCOMPARE(tasks.count(), 0);
    // Typing again takes the mark away.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1"));
    QVERIFY(!isMarkedInvalid(edit));
    click(button(parameters, "readParameters"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->workbench()->isBusy(), COMMAND_LIMIT_MS);
}

// An emptied field is no "keep": nothing is sent, the field says why, and
// the note that nothing was sent goes once the field is corrected.
void TestGui::emptiedFieldIsRefusedUntilCorrected()
{
    ParametersTab *parameters = window->deviceTabs()->parameters();
    auto *heartbeat = qobject_cast<QLineEdit *>(parameters->field(QStringLiteral("heartbeat")));
    auto *note = parameters->findChild<QLabel *>(QStringLiteral("parametersNote"));
    QVERIFY(heartbeat != nullptr && note != nullptr);
    // Holds the value from the earlier reads; the refusal's tooltip is expected to name it.
    const QString held = heartbeat->text();
    QVERIFY(!held.isEmpty());
    QSignalSpy tasks(window->workbench(), &Workbench::taskStarted);
    heartbeat->selectAll();
    // Backspace after select-all leaves the field empty.
    QTest::keyClick(heartbeat, Qt::Key_Backspace);
    click(button(parameters, "writeParameters"));
    QVERIFY(isMarkedInvalid(heartbeat));
    QVERIFY2(heartbeat->toolTip().contains(held), qPrintable(heartbeat->toolTip()));
    // Kept to show that the note changes once the field is corrected.
    const QString refusal = note->text();
    QVERIFY(!window->workbench()->isBusy());
    QTest::qWait(300);
    QCOMPARE(tasks.count(), 0);

    // Typed into the now empty field, this puts the held value back.
    QTest::keyClicks(heartbeat, held);
    QVERIFY(!isMarkedInvalid(heartbeat));
    QVERIFY2(note->text() != refusal, qPrintable(note->text()));
}

void TestGui::hostRefusalMarksItsField()
{
    selectDevice(STATION);
    // The form checks what it can itself; the host layer's refusal names the
    // field it is about, and the form marks that one.
    ParametersTab *parameters = window->deviceTabs()->parameters();
    // Emitted straight from the tab, past the form's own check, so the refusal of 70000 has to
    // come from the host layer and still mark the heartbeat field.
    emit parameters->runRequested(
        deviceCommand(QStringLiteral("write"), DEVICE_STATION, STATION.id, {QStringLiteral("heartbeat=70000")}));
    QVERIFY(!window->workbench()->isBusy());
    QWidget *heartbeat = parameters->field(QStringLiteral("heartbeat"));
    QVERIFY(isMarkedInvalid(heartbeat));
    QVERIFY2(heartbeat->toolTip().contains(QLatin1String("70000")), qPrintable(heartbeat->toolTip()));
    QVERIFY(!isMarkedInvalid(parameters->field(QStringLiteral("serverPort"))));
    // Cleared so later tests start with an unmarked field.
    clearMark(heartbeat);

    // A refusal that names no field is about the firmware image itself.
    FirmwareTab *firmware = window->deviceTabs()->firmware();
    openTab(firmware);
    // A zero-byte file with an image's name: the refusal is about its content, not its name.
    const QString empty = scratch.filePath(QStringLiteral("KT_STATION_F.V_010300_V.bin"));
    // The temporary QFile closes when the statement ends, leaving an empty file.
    QFile(empty).open(QIODevice::WriteOnly);
    firmware->setFile(empty);
    click(button(firmware, "startUpgrade"));
    QVERIFY(!window->workbench()->isBusy());
    auto *file = firmware->findChild<QLineEdit *>(QStringLiteral("firmwareFile"));
    QVERIFY(isMarkedInvalid(file));
    QVERIFY2(file->toolTip().contains(QLatin1String("empty")), qPrintable(file->toolTip()));
    QVERIFY(!isMarkedInvalid(firmware->fieldFor(QStringLiteral("--version"))));

    // A version code that is no version is the version field's fault, not
    // the image's.
    QFile image(empty);
    QVERIFY(image.open(QIODevice::WriteOnly));
    // 300 bytes make the image non-empty, so the refusal that follows can only be about the
    // version.
    image.write(QByteArray(300, '\x5A'));
    image.close();
    auto *version = qobject_cast<QLineEdit *>(firmware->fieldFor(QStringLiteral("--version")));
    QVERIFY(version != nullptr);
    // Two digits where six are needed.
    version->setText(QStringLiteral("12"));
    click(button(firmware, "startUpgrade"));
    QVERIFY(!window->workbench()->isBusy());
    QVERIFY(isMarkedInvalid(version));
    QVERIFY2(version->toolTip().contains(QLatin1String("6 hex digits")), qPrintable(version->toolTip()));
    QVERIFY(!isMarkedInvalid(file));
    // Emptied and unmarked so later upgrades take the version from the image's name.
    version->clear();
    clearMark(version);
}

void TestGui::nodeList()
{
    NodesTab *nodes = window->deviceTabs()->nodes();
    openTab(nodes);
    const Ending end = clickAndWait(button(nodes, "readNodes"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    QTableWidget *table = nodes->table();
    // The simulated station lists one node, 0A1B2C, with 256 in the second column.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("0A1B2C"));
    QCOMPARE(table->item(0, 1)->data(Qt::DisplayRole).toInt(), 256);
    // The listed node shows in the tree, behind its station.
    QCOMPARE(window->deviceModel()->indexOf(RELAYED_NODE).parent(), window->deviceModel()->indexOf(STATION));
}

void TestGui::apnFormShowsWhatTheStationHolds()
{
    NetworkTab *network = window->deviceTabs()->network();
    openTab(network);
    auto *name = qobject_cast<QLineEdit *>(network->fieldFor(QStringLiteral("--name")));
    auto *user = qobject_cast<QLineEdit *>(network->fieldFor(QStringLiteral("--user")));
    // The first check box in the tab: the test takes it to be the APN switch.
    auto *enabled = network->findChild<QCheckBox *>();
    QLineEdit *password = network->passwordField();
    enabled->setChecked(true);
    QTest::keyClicks(name, QStringLiteral("cmnet"));
    QTest::keyClicks(user, QStringLiteral("guest"));
    QTest::keyClicks(password, QStringLiteral("secret1"));
    QCOMPARE(clickAndWait(button(network, "writeApn")).outcome, TaskOutcome::Done);
    // Pressed again with nothing changed, Write writes nothing back.
    QSignalSpy tasks(window->workbench(), &Workbench::taskStarted);
    click(button(network, "writeApn"));
    QTest::qWait(300);
    QVERIFY(!window->workbench()->isBusy());
    QCOMPARE(tasks.count(), 0);

    // What the form shows after a read is what the station told.
    name->setText(QStringLiteral("other"));
    user->clear();
    enabled->setChecked(false);
    QCOMPARE(clickAndWait(button(network, "readApn")).outcome, TaskOutcome::Done);
    QCOMPARE(name->text(), QStringLiteral("cmnet"));
    QCOMPARE(user->text(), QStringLiteral("guest"));
    QVERIFY(enabled->isChecked());
    // The password is never shown, only that there is one.
    QVERIFY(password->text().isEmpty());
    // The password field stays empty and its placeholder only says one is set.
    QCOMPARE(password->placeholderText(), QStringLiteral("set; type to change"));
}

// Keys go on where they went: the focus is not left on whatever field
// followed the button that was disabled while its command ran.
void TestGui::focusStaysOnTheButtonPressed()
{
    NetworkTab *network = window->deviceTabs()->network();
    openTab(network);
    // Focus is given only to an active window.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QPushButton *readApn = button(network, "readApn");
    readApn->setFocus();
    QCOMPARE(QApplication::focusWidget(), readApn);
    const Ending end = clickAndWait(readApn);
    QCOMPARE(end.outcome, TaskOutcome::Done);
    // Retried, since focus comes back only once the button is enabled again after the command.
    QTRY_COMPARE(QApplication::focusWidget(), readApn);
}

void TestGui::registersShowHex()
{
    RegistersTab *registers = window->deviceTabs()->registers();
    openTab(registers);
    QCOMPARE(clickAndWait(button(registers, "readRegisters")).outcome, TaskOutcome::Done);
    // Sixteen registers from 0: one line of address, hex and characters,
    // then the decoded text.
    const QStringList lines = registers->pageText().split(QLatin1Char('\n'));
    // The first line is a four-digit address, two spaces, sixteen hex bytes separated by single
    // spaces, two spaces and sixteen characters.
    QVERIFY2(QRegularExpression(QStringLiteral("^0000  ([0-9A-F]{2} ){15}[0-9A-F]{2}  .{16}$")).match(lines.value(0)).hasMatch(),
             qPrintable(registers->pageText()));
    QVERIFY(lines.size() > 2);

    // Registers that would tell the APN password show as withheld.
    QByteArray bytes(16, '\0');
    bytes[3] = 7;   // register 195: the password's length
    TaskResult secret;
    secret.command = QStringLiteral("regs");
    secret.deviceId = STATION.id;
    secret.state = STATE_DONE;
    // The page starts at register 192, so byte index 3 is register 195 and the first line's
    // address reads 00c0, which is 192 in hex.
    secret.values = BlockValues::registerPage(DEVICE_STATION, 192, bytes);
    // Fed straight to the tab, without a command.
    registers->taskFinished(secret);
    const QString first = registers->pageText().section(QLatin1Char('\n'), 0, 0);
    // The length byte shows as ** and the 07 does not appear in the line.
    QVERIFY2(first.startsWith(QLatin1String("00c0  00 00 00 **")), qPrintable(first));
    QVERIFY(!first.contains(QLatin1String("07")));
}

void TestGui::keysRunTheMainActions()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QStringList started;
    // Kept so it can be disconnected below: the lambda holds a reference to the local list.
    const QMetaObject::Connection watch = connect(window->workbench(), &Workbench::commandStarted, this,
                                                  [&started](const CommandRequest &request) { started << request.command; });
    // F5 reads what the open tab shows.
    int before = last.count;
    // The registers tab left open by the test before is in front, so F5 starts regs.
    QTest::keyClick(window, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, COMMAND_LIMIT_MS);
    QCOMPARE(started, QStringList{QStringLiteral("regs")});
    openTab(window->deviceTabs()->parameters());
    before = last.count;
    QTest::keyClick(window, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, COMMAND_LIMIT_MS);
    QCOMPARE(last.outcome, TaskOutcome::Done);
    disconnect(watch);
    QCOMPARE(started, (QStringList{QStringLiteral("regs"), QStringLiteral("read")}));

    // Esc cancels the running task.
    selectDevice(RELAYED_NODE);
    FirmwareTab *firmware = window->deviceTabs()->firmware();
    openTab(firmware);
    // A 200 KiB image takes long enough to be cancelled midway.
    firmware->setFile(firmwareImage(200));
    click(button(firmware, "startUpgrade"));
    // Escape is pressed only once the transfer is running.
    QTRY_VERIFY_WITH_TIMEOUT(firmware->progressBar()->value() > 0, COMMAND_LIMIT_MS);
    const int upgrading = last.count;
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(last.count > upgrading, COMMAND_LIMIT_MS);
    QCOMPARE(last.outcome, TaskOutcome::Cancelled);

    // F1 lists every key with the version.
    const QString help = answerBox(QStringLiteral("shortcutHelp"), [this]() { QTest::keyClick(window, Qt::Key_F1); },
                                   QMessageBox::Close);
    // The version is expected in the help text along with the keys.
    const QStringList listed = {"F5", "Esc", "Ctrl+S", "Ctrl+Q", "Ctrl+K", "Ctrl+Return", PARKLINK_VERSION};
    for (const QString &key : listed)
        QVERIFY2(help.contains(key), qPrintable(help));
}

void TestGui::scannedIdsJoinTheTree_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QStringList>("ids");

    // Each row is a device kind, the station it is reached through if any, and the IDs the scan
    // reports.
    QTest::newRow("stations") << int(DEVICE_STATION) << QString() << QStringList{"5678", "9ABC"};
    QTest::newRow("nodes through a station") << int(DEVICE_NODE) << STATION.id << QStringList{"0B0C0D", "0E0E0E"};
    QTest::newRow("DTUs") << int(DEVICE_DTU) << QString() << QStringList{"445566"};
}

// The IDs come from the scan's values; none of these devices ever sends a
// frame the traffic could show.
void TestGui::scannedIdsJoinTheTree()
{
    QFETCH(int, kind);
    QFETCH(QString, via);
    QFETCH(QStringList, ids);
    TaskResult scan;
    scan.command = QStringLiteral("scan");
    scan.taskName = QStringLiteral("ScanIdTask");
    scan.kind = DeviceType(kind);
    // An ID of zeros as long as the scanned ones, such as 0000 for 4-character stations or 000000
    // for nodes; the last check shows it does not join the tree.
    scan.deviceId = QString(ids.first().size(), QLatin1Char('0'));
    scan.via = via;
    scan.state = STATE_DONE;
    scan.values = {{QStringLiteral("ids"), QJsonArray::fromStringList(ids)}};
    // Emitted straight from the workbench, so the IDs can only come from the scan's values.
    emit window->workbench()->taskFinished(scan);
    // Nodes scanned through a station belong under its row; stations and DTUs sit at the top
    // level.
    const QModelIndex station = via.isEmpty() ? QModelIndex() : window->deviceModel()->indexOf(STATION);
    for (const QString &id : ids) {
        const QModelIndex found = window->deviceModel()->indexOf({DeviceType(kind), id, via});
        QVERIFY2(found.isValid(), qPrintable(id));
        QCOMPARE(found.parent(), station);
    }
    QVERIFY(!window->deviceModel()->indexOf({DeviceType(kind), scan.deviceId, via}).isValid());
}

void TestGui::frequencyChartFromStateValues_data()
{
    // Placed at byte 14 of the status block below.
    QTest::addColumn<QByteArray>("scan");   // flag byte, then the four bitmap bytes
    QTest::addColumn<QList<int>>("occupied");

    QTest::newRow("no scan made") << QByteArray::fromHex("00FFFFFFFF") << QList<int>();
    // The first bitmap byte's top bit is channel 0 and the last byte's low bit channel 31.
    QTest::newRow("first and last channel") << QByteArray::fromHex("0180000001") << QList<int>{0, 31};
    QTest::newRow("all free") << QByteArray::fromHex("0100000000") << QList<int>{};
    // 0xA5 in the second bitmap byte is bits 1010 0101 from the top, giving channels 8, 10, 13 and
    // 15.
    QTest::newRow("one byte's worth") << QByteArray::fromHex("0100A50000") << QList<int>{8, 10, 13, 15};
}

// A station's running state, as its values tell it, drawn as the chart.
void TestGui::frequencyChartFromStateValues()
{
    QFETCH(QByteArray, scan);
    QFETCH(QList<int>, occupied);
    // A zeroed 60-byte station status block with only the scan bytes set.
    QByteArray block(60, '\0');
    block.replace(14, scan.size(), scan);
    TaskResult state;
    state.command = QStringLiteral("state");
    state.taskName = QStringLiteral("ReadStateTask");
    state.deviceId = STATION.id;
    state.state = STATE_DONE;
    state.values = BlockValues::stationStatus(block);
    selectDevice(STATION);
    NetworkTab *network = window->deviceTabs()->network();
    network->taskFinished(state);
    const QVector<bool> shown = network->chart()->occupancy();
    // A flag of 0 means no scan was made, so the chart is empty even with every bitmap bit set.
    if (scan.at(0) == 0) {
        QVERIFY(shown.isEmpty());
        return;
    }
    // One entry per frequency in FREQUENCIES, each occupied only where the row lists it.
    QCOMPARE(shown.size(), FREQUENCIES.size());
    for (int channel = 0; channel < shown.size(); ++channel)
        QCOMPARE(shown.at(channel), occupied.contains(channel));
}

void TestGui::nodeReadRelayedThroughStation()
{
    selectDevice(RELAYED_NODE);
    QCOMPARE(window->deviceTabs()->device(), RELAYED_NODE);
    ParametersTab *parameters = window->deviceTabs()->parameters();
    openTab(parameters);
    const Ending end = clickAndWait(button(parameters, "readParameters"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    const QString log = window->taskPanel()->messageLog()->toPlainText();
    // The message log tells that the read went through station 1234.
    QVERIFY2(log.contains(QStringLiteral("（通过基站 1234 转发）")), qPrintable(log));
    QVERIFY(parameters->decodedText().startsWith(QStringLiteral("读取节点 0A1B2C 的参数成功")));
    // The node's parameters name the station it belongs to.
    QCOMPARE(parameters->fieldText(QStringLiteral("stationId")), QStringLiteral("1234"));
}

// The node keeps its switches and the channel in one byte; the form shows
// them by name and writes back the bits it has no name for.
void TestGui::nodeOptionsAreNamedSwitches()
{
    selectDevice(RELAYED_NODE);
    ParametersTab *parameters = window->deviceTabs()->parameters();
    openTab(parameters);
    Ending end = clickAndWait(button(parameters, "readParameters"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    auto *options = qobject_cast<BitFieldEdit *>(parameters->field(QStringLiteral("optionFlags")));
    QVERIFY(options != nullptr);
    const int read = parameters->fieldText(QStringLiteral("optionFlags")).toInt();
    QCOMPARE(options->switchFor(7)->isChecked(), (read & 0x80) != 0);
    QCOMPARE(options->switchFor(6)->isChecked(), (read & 0x40) != 0);
    // The channel spinner shows the low five bits plus one: bits 0x04 show as channel 5.
    QCOMPARE(options->numberFor(0)->value(), (read & 0x1F) + 1);

    // Camera capture switched, the channel set to 3: the other bits stay.
    click(options->switchFor(6));
    options->numberFor(0)->setValue(3);
    // For a read of 0xC5: switching bit 6 gives 0x85, clearing the low five bits 0x80, and channel
    // 3 stores 2, so 0x82, shown as 130.
    const int wanted = ((read ^ 0x40) & ~0x1F) | 0x02;
    QCOMPARE(parameters->fieldText(QStringLiteral("optionFlags")), QString::number(wanted));
    end = clickAndWait(button(parameters, "writeParameters"));
    QCOMPARE(end.outcome, TaskOutcome::Done);
    // Waits for the read-back after the write to end, so the checks below see what the node now
    // holds.
    QTRY_VERIFY_WITH_TIMEOUT(last.count > end.count && !window->workbench()->isBusy(), COMMAND_LIMIT_MS);
    QCOMPARE(parameters->fieldText(QStringLiteral("optionFlags")), QString::number(wanted));
    QCOMPARE(options->switchFor(6)->isChecked(), (wanted & 0x40) != 0);
    // The decoded text says yes or no in Chinese for the capture switch.
    const QString capture = (wanted & 0x40) != 0 ? QStringLiteral("是") : QStringLiteral("否");
    QVERIFY2(parameters->decodedText().contains(QStringLiteral("摄像头抓拍: ") + capture),
             qPrintable(parameters->decodedText()));
}

// A tab the new device has stays in front; one it lacks gives way to the
// parameters, not to whichever tab follows it.
void TestGui::switchingDeviceKeepsTheTabItHas()
{
    DeviceTabs *tabs = window->deviceTabs();
    selectDevice(STATION);
    // A node has no nodes tab, so switching to the node brings parameters to the front.
    openTab(tabs->nodes());
    selectDevice(RELAYED_NODE);
    QCOMPARE(tabs->currentTab(), tabs->parameters());
    // Both kinds have registers, so that tab stays in front when switching back to the station.
    openTab(tabs->registers());
    selectDevice(STATION);
    QCOMPARE(tabs->currentTab(), tabs->registers());
}

// A scan's own result text is empty; the panel names what answered, or
// that nothing did.
void TestGui::scanSaysWhatItFound()
{
    const Ending end = clickAndWait(window->devicePanel()->scanButton());
    QCOMPARE(end.outcome, TaskOutcome::Done);
    QVERIFY2(window->taskPanel()->resultText().contains(STATION.id), qPrintable(window->taskPanel()->resultText()));

    // A DTU scan that ends with an empty result text, played to the panel through the workbench's
    // signals.
    CommandRequest scan;
    scan.command = QStringLiteral("scan");
    scan.args = QStringList{kindName(DEVICE_DTU)};
    emit window->workbench()->commandStarted(scan);
    emit window->workbench()->commandFinished(scan, TaskOutcome::Done, QString());
    QCOMPARE(window->taskPanel()->resultText(), QStringLiteral("No device answered the scan."));
}

void TestGui::firmwareUpgradeToDone()
{
    FirmwareTab *firmware = window->deviceTabs()->firmware();
    openTab(firmware);
    // 6 KiB is 6144 bytes, and the tab reports 49 packets for it; the 010300 in the name is the
    // 01.03.00 shown.
    firmware->setFile(firmwareImage(6));
    QPushButton *start = button(firmware, "startUpgrade");
    QPushButton *read = button(window->deviceTabs()->parameters(), "readParameters");
    click(start);
    // Busy at once after the click, so all checks below are made while the upgrade runs.
    QVERIFY(window->workbench()->isBusy());
    // One task at a time: nothing that would start another is enabled.
    QVERIFY(!start->isEnabled());
    QVERIFY(!read->isEnabled());
    QVERIFY(!window->devicePanel()->scanButton()->isEnabled());
    QVERIFY(window->taskPanel()->cancelButton()->isEnabled());
    const int before = last.count;
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, COMMAND_LIMIT_MS);
    QCOMPARE(last.outcome, TaskOutcome::Done);
    QCOMPARE(firmware->progressBar()->value(), 100);
    QVERIFY2(firmware->figures()->text().startsWith(QStringLiteral("49 / 49")), qPrintable(firmware->figures()->text()));
    // Before the upgrade the image was described; after it the device's
    // version is read back.
    QVERIFY2(firmware->imageInfo()->text().contains(QLatin1String("version 01.03.00, 6144 bytes (6 KiB), 49 packets")),
             qPrintable(firmware->imageInfo()->text()));
    // Waits for the version read-back that follows the upgrade.
    QTRY_VERIFY_WITH_TIMEOUT(!window->workbench()->isBusy(), COMMAND_LIMIT_MS);
    // The simulated node keeps running its old function firmware after the
    // transfer: the note tells what the node reports, not what was sent.
    QCOMPARE(firmware->readBackNote()->text(),
             QStringLiteral("The device reports version 01.02.45. The image sent was version 01.03.00."));
    QVERIFY(start->isEnabled());
    QVERIFY(read->isEnabled());
}

void TestGui::cancelDuringUpgrade()
{
    FirmwareTab *firmware = window->deviceTabs()->firmware();
    // The firmware tab is still in front from the test before, so it is not opened again.
    firmware->setFile(firmwareImage(200));
    const int before = last.count;
    click(button(firmware, "startUpgrade"));
    QTRY_VERIFY_WITH_TIMEOUT(firmware->progressBar()->value() > 0, COMMAND_LIMIT_MS);
    click(window->taskPanel()->cancelButton());
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, COMMAND_LIMIT_MS);
    QCOMPARE(last.outcome, TaskOutcome::Cancelled);
    // The Chinese text for an operation cancelled.
    QCOMPARE(last.text, QStringLiteral("操作取消"));
    QVERIFY(firmware->progressBar()->value() < 100);
    QCOMPARE(window->taskPanel()->resultText(), QStringLiteral("操作取消"));
}

void TestGui::guardBeforeStoppingAnUpgrade()
{
    FirmwareTab *firmware = window->deviceTabs()->firmware();
    ConnectionBar *bar = window->connectionBar();
    firmware->setFile(firmwareImage(200));
    const int before = last.count;
    click(button(firmware, "startUpgrade"));
    QTRY_VERIFY_WITH_TIMEOUT(firmware->progressBar()->value() > 0, COMMAND_LIMIT_MS);

    // Declined, the window stays open and the upgrade goes on.
    const QString asked = answerGuard([this]() { window->close(); }, QMessageBox::No);
    QVERIFY2(asked.contains(QLatin1String("half-upgraded")), qPrintable(asked));
    QVERIFY(window->isVisible());
    // Pressing Connect on an open link asks the same; declined, the link stays open.
    QVERIFY(!answerGuard([this, bar]() { click(bar->connectButton()); }, QMessageBox::No).isEmpty());
    QCOMPARE(bar->linkState(), ConnectionBar::Open);
    QVERIFY(window->workbench()->isBusy());
    // No command has ended, so the upgrade is still the one running.
    QCOMPARE(last.count, before);

    // Agreed, the link closes and the upgrade ends with it.
    QVERIFY(!answerGuard([this, bar]() { click(bar->connectButton()); }, QMessageBox::Yes).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, COMMAND_LIMIT_MS);
    QCOMPARE(last.outcome, TaskOutcome::Failed);
    QCOMPARE(bar->linkState(), ConnectionBar::Closed);

    // Nothing that changes a device runs: no question.
    click(bar->connectButton());
    QTRY_COMPARE(bar->linkState(), ConnectionBar::Open);
    // With no upgrade running, closing the link asks nothing and answerGuard returns empty text.
    QVERIFY(answerGuard([this, bar]() { click(bar->connectButton()); }, QMessageBox::No).isEmpty());
    QCOMPARE(bar->linkState(), ConnectionBar::Closed);
    // Reopens the simulator link that the later tests use.
    click(bar->connectButton());
    QTRY_COMPARE(bar->linkState(), ConnectionBar::Open);
}

void TestGui::trafficShowsFramesAndFilters()
{
    TrafficView *traffic = window->trafficView();
    // Retried, since frames arrive from the simulator as it runs.
    QTRY_VERIFY(traffic->list()->model()->rowCount() > 0);
    auto *filter = traffic->findChild<QComboBox *>();
    QVERIFY(filter != nullptr);
    // The filter keeps only the frames of node 0D0E0F, which every row shown must then name.
    filter->setCurrentText(QStringLiteral("节点 0D0E0F"));
    QTRY_VERIFY(traffic->list()->model()->rowCount() > 0);
    for (int row = 0; row < traffic->list()->model()->rowCount(); ++row)
        QVERIFY(traffic->list()->model()->index(row, TrafficModel::ColumnDevice).data().toString().contains(QLatin1String("0D0E0F")));
    traffic->list()->selectRow(0);
    const auto texts = traffic->findChildren<QPlainTextEdit *>();
    // Selecting a row shows its bytes as a dump in one of the tab's text views.
    QVERIFY(std::any_of(texts.begin(), texts.end(), [](QPlainTextEdit *t) { return t->toPlainText().startsWith(QLatin1String("0000  AB AB")); }));
    const QString saved = scratch.filePath(QStringLiteral("traffic.txt"));
    QString error;
    QVERIFY2(traffic->saveTo(saved, &error), qPrintable(error));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file ends with a newline, so split gives one empty element more than there are rows.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size() - 1, traffic->list()->model()->rowCount());
    // Back to the first entry, so later tests see all traffic.
    filter->setCurrentIndex(0);
    // The node's heartbeats tell its battery.
    const QModelIndex node = window->deviceModel()->indexOf({DEVICE_NODE, QStringLiteral("0D0E0F"), QString()});
    QTRY_VERIFY(node.siblingAtColumn(DeviceTreeModel::ColumnVoltage).data().toString().endsWith(QLatin1String(" V")));
}

void TestGui::linkLostEndsTaskAsFailed()
{
    SimConfig config = simFixtureConfig();
    auto sim = std::make_unique<Simulator>(config);
    // Port 0 lets the system pick a free port, which tcpPort reports.
    QVERIFY2(sim->listenTcp(0), qPrintable(sim->errorString()));
    ConnectionBar *bar = window->connectionBar();
    // Closes the built-in simulator's link first; connectTo-style checks need it closed.
    click(bar->connectButton());
    QTRY_COMPARE(bar->linkState(), ConnectionBar::Closed);
    bar->kindBox()->setCurrentIndex(bar->kindBox()->findText(QStringLiteral("Station TCP port")));
    auto *port = bar->findChild<QSpinBox *>();
    port->setValue(sim->tcpPort());
    // With the host emptied, Connect marks the field and opens nothing.
    bar->hostField()->clear();
    click(bar->connectButton());
    QVERIFY(isMarkedInvalid(bar->hostField()));
    QCOMPARE(bar->linkState(), ConnectionBar::Closed);
    QTest::keyClicks(bar->hostField(), QStringLiteral("127.0.0.1"));
    QVERIFY(!isMarkedInvalid(bar->hostField()));
    click(bar->connectButton());
    QTRY_COMPARE(bar->linkState(), ConnectionBar::Open);

    // Station 7777 never answers: the read waits, resending, while the
    // simulator goes away.
    selectDevice(STATION);
    // noted by hand so it can be selected; no simulated station answers to 7777.
    window->deviceModel()->note({DEVICE_STATION, QStringLiteral("7777"), QString()});
    selectDevice({DEVICE_STATION, QStringLiteral("7777"), QString()});
    ParametersTab *parameters = window->deviceTabs()->parameters();
    openTab(parameters);
    const int before = last.count;
    click(button(parameters, "readParameters"));
    QVERIFY(window->workbench()->isBusy());
    // The read is left running and resending before the simulator is removed.
    QTest::qWait(300);
    // Destroying the simulator drops the TCP link under the running read.
    sim.reset();
    QTRY_COMPARE_WITH_TIMEOUT(bar->linkState(), ConnectionBar::Lost, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, 5000);
    QCOMPARE(last.outcome, TaskOutcome::Failed);
    // The result says why, as the link state does.
    QCOMPARE(last.text, bar->stateText());
    QVERIFY(!last.text.isEmpty());
    QVERIFY(button(parameters, "readParameters")->isEnabled());
    // After a lost link the button offers to connect again.
    QCOMPARE(bar->connectButton()->text(), QStringLiteral("Connect"));
}

void TestGui::lastStationLeavingEndsTaskAtOnce()
{
    ConnectionBar *bar = window->connectionBar();
    // Finds a free port and frees it again, so the tool can listen on it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 listenPort = probe.serverPort();
    probe.close();
    // The test before left the link Lost, which connectTo accepts.
    connectTo(QStringLiteral("TCP server (stations dial in)"));
    bar->findChild<QSpinBox *>()->setValue(listenPort);
    click(bar->connectButton());
    // Listening but no station yet, so the state is Opening at once.
    QCOMPARE(bar->linkState(), ConnectionBar::Opening);
    auto station = std::make_unique<Simulator>(simFixtureConfig());
    QVERIFY2(station->connectTcp(QStringLiteral("127.0.0.1"), listenPort), qPrintable(station->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(bar->linkState(), ConnectionBar::Open, 5000);

    // A read of a station that never answers, while the only station leaves:
    // the read ends at once as a lost link, not after its resends.
    window->deviceModel()->note({DEVICE_STATION, QStringLiteral("7777"), QString()});
    selectDevice({DEVICE_STATION, QStringLiteral("7777"), QString()});
    const int before = last.count;
    click(button(window->deviceTabs()->parameters(), "readParameters"));
    QVERIFY(window->workbench()->isBusy());
    QTest::qWait(300);
    // The only station leaves while the read waits for 7777.
    station.reset();
    QTRY_VERIFY_WITH_TIMEOUT(last.count > before, 5000);
    QCOMPARE(last.outcome, TaskOutcome::Failed);
    QVERIFY2(last.text.contains(QLatin1String("disconnected")), qPrintable(last.text));
    // The server keeps listening, so the state goes back to Opening, not Closed.
    QCOMPARE(bar->linkState(), ConnectionBar::Opening);

    // The server still listens: the next station lights the lamp again.
    station = std::make_unique<Simulator>(simFixtureConfig());
    QVERIFY2(station->connectTcp(QStringLiteral("127.0.0.1"), listenPort), qPrintable(station->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(bar->linkState(), ConnectionBar::Open, 5000);
    // Connect on an open server closes it at once.
    click(bar->connectButton());
    QCOMPARE(bar->linkState(), ConnectionBar::Closed);
}

void TestGui::typedSerialPortIsOpened()
{
    ConnPty pty;
    QVERIFY(pty.isOpen());
    ConnectionBar *bar = window->connectionBar();
    connectTo(QStringLiteral("Serial port"));
    // The serial port box is editable; its line edit takes the typed path.
    auto *portField = bar->findChild<KTComboBox *>()->lineEdit();
    QVERIFY(portField != nullptr);
    portField->selectAll();
    QTest::keyClicks(portField, pty.portPath());
    click(bar->connectButton());
    QTRY_COMPARE_WITH_TIMEOUT(bar->linkState(), ConnectionBar::Open, 5000);
    // The state text names the port that was opened.
    QVERIFY2(bar->stateText().contains(pty.portPath()), qPrintable(bar->stateText()));
    click(bar->connectButton());
    QCOMPARE(bar->linkState(), ConnectionBar::Closed);
}

QString TestGui::answerGuard(const std::function<void()> &action, QMessageBox::StandardButton answer)
{
    return answerBox(QStringLiteral("interruptionGuard"), action, answer);
}

QString TestGui::answerBox(const QString &name, const std::function<void()> &action, QMessageBox::StandardButton answer)
{
    // Stays empty when no matching box appears while the action runs.
    QString asked;
    QTimer poll;
    // The action may block inside a modal box's own event loop; the timer still fires there and
    // answers the box.
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Other modal windows are left alone and polling goes on.
        if (box == nullptr || box->objectName() != name)
            return;
        // Stopped before clicking, so the same box is never answered twice.
        poll.stop();
        asked = box->text() + QLatin1Char('\n') + box->informativeText();
        // The box must offer the given button; the button is clicked as a user would.
        box->button(answer)->click();
    });
    poll.start(20);
    action();
    // The timer dies with this function, so a box that opens later is not answered.
    return asked;
}

void TestGui::windowSpeaksTheSystemLanguage_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("heartbeatLabel");
    QTest::addColumn<QString>("clearLogin");
    QTest::addColumn<QString>("readTitle");

    // An empty saved choice means the system language is followed.
    QTest::newRow("Chinese system") << "" << "zh_CN" << "zh_CN" << "心跳发送周期（秒）" << "登陆状态"
                                    << "读取基站 1234的参数";
    QTest::newRow("English system") << "" << "en_US" << "" << "Heartbeat period (s)" << "Login state"
                                    << "Read the parameters of station 1234";
    QTest::newRow("no translation: English") << "" << "de_DE" << "" << "Heartbeat period (s)" << "Login state"
                                             << "Read the parameters of station 1234";
    QTest::newRow("English chosen on a Chinese system")
        << "en" << "zh_CN" << "" << "Heartbeat period (s)" << "Login state" << "Read the parameters of station 1234";
    QTest::newRow("Chinese chosen on an English system")
        << "zh_CN" << "en_GB" << "zh_CN" << "心跳发送周期（秒）" << "登陆状态" << "读取基站 1234的参数";
}

// Texts are translated as widgets are built: fresh tabs show the language
// installed, field labels from the field table with their units included.
void TestGui::windowSpeaksTheSystemLanguage()
{
    QFETCH(QString, saved);
    QFETCH(QString, system);
    QFETCH(QString, translation);
    QFETCH(QString, heartbeatLabel);
    QFETCH(QString, clearLogin);
    QFETCH(QString, readTitle);
    // A translation exists only for Chinese locales.
    QCOMPARE(Language::translationFor(QLocale(system)).isEmpty(), !system.startsWith(QLatin1String("zh")));
    Language::choose(saved);
    // Install reports whether a translation was loaded; the choice is then cleared so later rows
    // and tests do not inherit it.
    QCOMPARE(Language::install(QLocale(system)), !translation.isEmpty());
    Language::choose(QString());

    // Built after the install, so its texts show the installed language.
    ParametersTab parameters;
    parameters.setDevice(STATION);
    QWidget *heartbeat = parameters.field(QStringLiteral("heartbeat"));
    QLabel *label = nullptr;
    // The label is the one whose buddy is the heartbeat field.
    for (QLabel *candidate : parameters.findChildren<QLabel *>()) {
        if (candidate->buddy() == heartbeat)
            label = candidate;
    }
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), heartbeatLabel);
    NodesTab nodes;
    QCOMPARE(nodes.findChild<QCheckBox *>(QStringLiteral("clearLogin"))->text(), clearLogin);
    QCOMPARE(commandTitle(deviceCommand(QStringLiteral("read"), DEVICE_STATION, STATION.id)), readTitle);
    // Qt's own buttons speak the same language.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Cancel);
    // Qt's own Cancel reads Cancel only when no translation is installed.
    QCOMPARE(box.button(QMessageBox::Cancel)->text() == QLatin1String("Cancel"), translation.isEmpty());

    // Translators installed as children of the application are removed, so the next row starts
    // from English.
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestGui::languageMenuSavesTheChoice()
{
    auto *menu = window->findChild<QMenu *>(QStringLiteral("languageMenu"));
    QVERIFY(menu != nullptr);
    const QList<QAction *> choices = menu->actions();
    // One menu action per language choice.
    QCOMPARE(choices.size(), Language::choices().size());
    QVERIFY(choices.first()->isChecked());   // nothing chosen yet: the system's
    // Triggers the action with the given text and returns the note it shows, or empty text when no
    // action has that text.
    const auto choose = [&](const QString &name) {
        for (QAction *action : choices) {
            if (action->text() == name)
                return answerBox(QStringLiteral("languageNote"), [action]() { action->trigger(); }, QMessageBox::Ok);
        }
        return QString();
    };
    // Each choice is saved at once as the value Language::chosen reports.
    QVERIFY(choose(QStringLiteral("中文")).contains(QStringLiteral("中文")));
    QCOMPARE(Language::chosen(), QStringLiteral("zh_CN"));
    QVERIFY(!choose(QStringLiteral("English")).isEmpty());
    QCOMPARE(Language::chosen(), QStringLiteral("en"));
    // The first entry follows the system and saves an empty choice.
    QVERIFY(!choose(choices.first()->text()).isEmpty());
    QVERIFY(Language::chosen().isEmpty());
}

// A running command shows neither the colour nor the time of the one
// before; a command refused before it started shows no time at all.
void TestGui::taskPanelShowsOnlyThisCommand()
{
    // A panel of its own, so the calls below are all it has seen.
    TaskPanel panel;
    auto *time = panel.findChild<QProgressBar *>();
    QPlainTextEdit *result = nullptr;
    // The result view is taken to be the text view that is not the message log.
    for (QPlainTextEdit *edit : panel.findChildren<QPlainTextEdit *>()) {
        if (edit != panel.messageLog())
            result = edit;
    }
    QVERIFY(time != nullptr && result != nullptr);
    panel.commandStarted(QStringLiteral("first"));
    panel.taskStarted(QStringLiteral("asking"), 10);
    panel.commandFinished(TaskOutcome::TimedOut, QStringLiteral("回应超时"));
    // A timed-out ending colours the result and shows how long it took.
    QVERIFY(!result->styleSheet().isEmpty());
    QVERIFY(!time->format().isEmpty());

    panel.commandStarted(QStringLiteral("second"));
    // Starting the next command removes the colour of the one before.
    QVERIFY2(result->styleSheet().isEmpty(), qPrintable(result->styleSheet()));
    panel.commandFinished(TaskOutcome::Failed, QStringLiteral("not connected"));
    // This command ended before any task started, so no time is shown.
    QVERIFY2(time->format().isEmpty(), qPrintable(time->format()));
}

// Once a command has ended nothing says it still runs: not the header of
// its last task, not a word of it that comes late; a silent device is
// marked on the task while it runs, with Cancel at hand.
void TestGui::taskPanelHeaderMatchesTheState()
{
    TaskPanel panel;
    auto *header = panel.findChild<QLabel *>(QStringLiteral("taskStartText"));
    auto *silence = panel.findChild<QLabel *>(QStringLiteral("taskSilence"));
    auto *time = panel.findChild<QProgressBar *>();
    QVERIFY(header != nullptr && silence != nullptr && time != nullptr);
    panel.commandStarted(QStringLiteral("Write the parameters of station 1234: heartbeat=150"));
    panel.taskStarted(QStringLiteral("正在读取基站 1234 的参数"), 10);
    QCOMPARE(header->text(), QStringLiteral("正在读取基站 1234 的参数"));
    panel.showSilence(8);
    QVERIFY(!silence->isHidden());
    // showSilence takes seconds and shows them, here 8 s; 0 hides the label.
    QVERIFY2(silence->text().contains(QLatin1String("8 s")), qPrintable(silence->text()));
    QVERIFY(panel.cancelButton()->isEnabled());
    panel.showSilence(0);
    QVERIFY(silence->isHidden());
    panel.taskStarted(QStringLiteral("正在写入基站 1234 的参数"), 10);
    panel.showSilence(7);
    // The end of the command clears the header and the silence mark.
    panel.commandFinished(TaskOutcome::Done, QStringLiteral("写入基站 1234 的参数成功"));
    QVERIFY2(header->text().isEmpty(), qPrintable(header->text()));
    QVERIFY(silence->isHidden());
    const QString took = time->format();
    const QString log = panel.messageLog()->toPlainText();

    // Calls that come after the end change nothing: header, time, log, silence and outcome all
    // stay.
    panel.taskStarted(QStringLiteral("正在读取基站 1234 的参数"), 10);
    panel.taskMessage(QStringLiteral("late"));
    panel.showSilence(9);
    QVERIFY2(header->text().isEmpty(), qPrintable(header->text()));
    QCOMPARE(time->format(), took);
    QCOMPARE(panel.messageLog()->toPlainText(), log);
    QVERIFY(silence->isHidden());
    QCOMPARE(panel.lastOutcome(), TaskOutcome::Done);
}

// A read-back that fails does not make the write before it a failure: the
// write's outcome and result stay, with the read-back's failure added.
void TestGui::failedReadBackKeepsTheCommandsOutcome()
{
    TaskPanel panel;
    panel.commandStarted(QStringLiteral("Write the parameters of station 1234: heartbeat=150"));
    panel.taskStarted(QStringLiteral("正在写入基站 1234 的参数"), 10);
    panel.commandFinished(TaskOutcome::Done, QStringLiteral("写入基站 1234 参数成功"));
    // The read-back runs as a follow-up with Cancel available, but ends without changing the
    // write's outcome.
    panel.followUpStarted();
    QVERIFY(panel.cancelButton()->isEnabled());
    panel.taskStarted(QStringLiteral("正在读取基站 1234 的参数"), 10);
    panel.followUpFinished(TaskOutcome::TimedOut, QStringLiteral("回应超时"));
    QCOMPARE(panel.lastOutcome(), TaskOutcome::Done);
    // The follow-up's failure is added on a new line after the write's result.
    QCOMPARE(panel.resultText(), QStringLiteral("写入基站 1234 参数成功\nReading back failed: 回应超时"));
    QVERIFY(!panel.cancelButton()->isEnabled());
}

// A 1280x720 laptop shows the whole window, whatever the connection; the
// panels can be put away and brought back.
void TestGui::fitsSmallScreens()
{
    // The screen height less 60 pixels, giving 1280x660.
    const QSize laptop(1280, 720 - 60);   // less a title bar and a task bar
    ConnectionBar *bar = window->connectionBar();
    const int kind = bar->kindBox()->currentIndex();
    // The window's least size is checked for every connection kind, as each gives the bar
    // different fields.
    for (int other = 0; other < bar->kindBox()->count(); ++other) {
        bar->kindBox()->setCurrentIndex(other);
        QApplication::processEvents();
        const QSize least = window->minimumSizeHint();
        // Width filled in now, height added in the failure message.
        const QString shown = QStringLiteral("%1: %2x%3").arg(bar->kindBox()->currentText()).arg(least.width());
        QVERIFY2(least.width() <= laptop.width() && least.height() <= laptop.height(),
                 qPrintable(shown.arg(least.height())));
    }
    // Puts back the kind in use, so the link is unchanged.
    bar->kindBox()->setCurrentIndex(kind);

    // At that size the traffic list shows ten rows, and the device list
    // its figures whole without scrolling sideways (the IDs too, with the
    // desktop's usual font).
    window->resize(laptop);
    QApplication::processEvents();
    // The docks are laid out again for the new size before measuring.
    window->arrangeDocks();
    QApplication::processEvents();
    QTableView *list = window->trafficView()->list();
    // Whole rows that fit: the viewport height divided by the row height.
    const int rows = list->viewport()->height() / list->verticalHeader()->defaultSectionSize();
    QVERIFY2(rows >= 10, qPrintable(QString::number(rows)));
    QTreeView *tree = window->devicePanel()->tree();
    QVERIFY(window->deviceModel()->indexOf(RELAYED_NODE).isValid());
    tree->expandAll();
    QApplication::processEvents();
    QVERIFY(!tree->horizontalScrollBar()->isVisible());
    // Every column from last-seen to the end must be wider than its text in the tree's font.
    for (int column = DeviceTreeModel::ColumnLastSeen; column < DeviceTreeModel::ColumnCount; ++column) {
        const QModelIndex cell = window->deviceModel()->indexOf(RELAYED_NODE).siblingAtColumn(column);
        const int needed = tree->fontMetrics().horizontalAdvance(cell.data().toString());
        QVERIFY2(tree->visualRect(cell).width() > needed, qPrintable(cell.data().toString()));
    }

    auto *view = window->findChild<QMenu *>(QStringLiteral("viewMenu"));
    QVERIFY(view != nullptr);
    auto *trafficDock = window->findChild<QDockWidget *>(QStringLiteral("trafficDock"));
    QAction *traffic = nullptr;
    // Looks for the traffic dock's own toggle action among the View menu's actions.
    for (QAction *action : view->actions()) {
        if (action == trafficDock->toggleViewAction())
            traffic = action;
    }
    QVERIFY(traffic != nullptr);
    traffic->trigger();
    QVERIFY(trafficDock->isHidden());
    traffic->trigger();
    QVERIFY(!trafficDock->isHidden());
}

void TestGui::restoredGeometryFitsTheScreen_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("fitted");

    // Too big on both sides: clipped to the screen.
    QTest::newRow("larger than the laptop") << QRect(40, 30, 1494, 860) << QRect(0, 0, 1366, 728)
                                            << QRect(0, 0, 1366, 728);
    QTest::newRow("fits: left alone") << QRect(10, 20, 1200, 600) << QRect(0, 0, 1366, 728) << QRect(10, 20, 1200, 600);
    // 900+800 ends past 1366, so the window moves left to 1366-800 = 566.
    QTest::newRow("off the right edge") << QRect(900, 100, 800, 500) << QRect(0, 0, 1366, 728)
                                        << QRect(566, 100, 800, 500);
    // The top goes from -50 to the screen's 0 and the height is cut to its 690; x 1400 already
    // lies inside the second screen.
    QTest::newRow("on a second screen, above its top") << QRect(1400, -50, 800, 900) << QRect(1366, 0, 1280, 690)
                                                       << QRect(1400, 0, 800, 690);
}

void TestGui::restoredGeometryFitsTheScreen()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, screen);
    QFETCH(QRect, fitted);
    QCOMPARE(fitInside(wanted, screen), fitted);
}

void TestGui::commandTitles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("title");

    QTest::newRow("write with its fields") << "write" << int(DEVICE_STATION) << "1234"
                                           << QStringList{"heartbeat=150", "serverPort=18001"} << ""
                                           << "Write the parameters of station 1234: heartbeat=150 serverPort=18001";
    QTest::newRow("a node through its station") << "read" << int(DEVICE_NODE) << "0A1B2C" << QStringList() << "1234"
                                                << "Read the parameters of node 0A1B2C through station 1234";
    QTest::newRow("a station command without a kind word") << "nodes" << int(DEVICE_STATION) << "1234"
                                                           << QStringList() << "" << "Read the node list of station 1234";
    QTest::newRow("a node command without a kind word") << "sleep" << int(DEVICE_NODE) << "0A1B2C"
                                                        << QStringList{"3600"} << "1234"
                                                        << "Put the radio of node 0A1B2C to sleep: 3600 through station 1234";
    QTest::newRow("a DTU") << "regs" << int(DEVICE_DTU) << "00AB01" << QStringList{"0", "16"} << ""
                           << "Read registers of DTU 00AB01: 0 16";
}

void TestGui::commandTitles()
{
    QFETCH(QString, command);
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QStringList, words);
    QFETCH(QString, via);
    QFETCH(QString, title);
    // deviceCommand is given no station, so via is set on the request afterwards.
    CommandRequest request = deviceCommand(command, DeviceType(kind), id, words);
    request.via = via;
    QCOMPARE(commandTitle(request), title);

    // Every row also checks the same node scan's title.
    CommandRequest scan;
    scan.command = QStringLiteral("scan");
    scan.args = QStringList{kindName(DEVICE_NODE)};
    scan.via = QStringLiteral("1234");
    QCOMPARE(commandTitle(scan), QStringLiteral("Scan for nodes through station 1234"));
}

// Chooses a kind of connection while none is open.
void TestGui::connectTo(const QString &kind)
{
    ConnectionBar *bar = window->connectionBar();
    // The kind can only be changed with the link closed or lost; it is chosen but not opened.
    QVERIFY(bar->linkState() == ConnectionBar::Closed || bar->linkState() == ConnectionBar::Lost);
    bar->kindBox()->setCurrentIndex(bar->kindBox()->findText(kind));
    QCOMPARE(bar->kindBox()->currentText(), kind);
}

void TestGui::click(QWidget *widget)
{
    // A QVERIFY failure here marks the test failed but returns only from this helper, so the
    // caller carries on.
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    QTest::mouseClick(widget, Qt::LeftButton);
}

void TestGui::selectDevice(const DeviceRef &device)
{
    QTreeView *tree = window->devicePanel()->tree();
    const QModelIndex index = window->deviceModel()->indexOf(device);
    QVERIFY(index.isValid());
    tree->scrollTo(index);
    // Scrolled into view first, so the row's centre is on screen when clicked.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
    // Only the id is compared, not the kind or station.
    QCOMPARE(window->deviceTabs()->device().id, device.id);
}

void TestGui::openTab(QWidget *tab)
{
    QTabWidget *tabs = window->deviceTabs()->tabWidget();
    // The tab's position in the device tabs' list gives its index on the tab bar.
    const int index = window->deviceTabs()->tabs().indexOf(qobject_cast<DeviceTab *>(tab));
    QVERIFY(index >= 0);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
    QCOMPARE(window->deviceTabs()->currentTab(), tab);
}

Ending TestGui::clickAndWait(QWidget *widget)
{
    const int before = last.count;
    click(widget);
    if (!QTest::qWaitFor([&]() { return last.count > before; }, COMMAND_LIMIT_MS))
        return {before, TaskOutcome::Failed, QStringLiteral("no end within the limit")};
    // Returns a copy, so the caller can compare later ends with its count.
    return last;
}

// A node firmware image of `kib` KiB, named as such images are.
QString TestGui::firmwareImage(int kib)
{
    // Each size gets its own directory, so images of different sizes share one name; the name
    // carries version 010300, which the tab shows as 01.03.00.
    const QString path = scratch.filePath(QStringLiteral("%1/KT_NODE_F.V_010300_V.bin").arg(kib));
    QDir().mkpath(QFileInfo(path).path());
    QFile image(path);
    if (image.open(QIODevice::WriteOnly))
        image.write(QByteArray(kib * 1024, '\x5A'));
    return path;
}

// QTEST_MAIN makes a QApplication here, as the tests build widgets.
QTEST_MAIN(TestGui)
#include "tst_gui.moc"
