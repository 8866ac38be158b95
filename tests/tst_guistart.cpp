/*
 * Tests how the GUI program starts and what it keeps afterwards: the parsing of its command line
 * into a connection choice and a language, the exact refusals for bad or clashing options, the
 * window opening the connection it was given, and settings that survive a window destroyed without
 * closing or a killed process. Most tests build a MainWindow in this process, with QSettings
 * pointed into a temporary directory. The rest run the built program with its own config and
 * runtime directories. init clears the settings before each test function, so no test reads what
 * an earlier one wrote.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>

#include <functional>
#include <memory>

#include "argcheck.h"
#include "connectionbar.h"
#include "devicetabs.h"
#include "embeddedsimulator.h"
#include "firmwaretab.h"
#include "freeport.h"
#include "mainwindow.h"
#include "offscreensanitizer.h"
#include "simfixture.h"
#include "simulator.h"
#include "startoptions.h"

namespace {

// Joined at compile time from the build directory macro, so the process tests run the program
// built alongside them.
const QString PROGRAM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gui/parklink-gui");
constexpr int PROGRAM_LIMIT_MS = 60000;
// A node with an empty third field, so no station is named as its way in; the firmware tests only
// need some device set on the tabs.
const DeviceRef NODE{DEVICE_NODE, QStringLiteral("0D0E0F"), QString()};

// Found by object name, so renaming the dock's objectName breaks the settings test that hides it.
QDockWidget *trafficDock(MainWindow *window)
{
    return window->findChild<QDockWidget *>(QStringLiteral("trafficDock"));
}

} // namespace

// The window started as a launcher or a script starts it, and its settings
// kept however it ends.
class TestGuiStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void optionsAsTheCommandLineReadsThem_data();
    void optionsAsTheCommandLineReadsThem();
    void badOptionsAsTheCommandLineRefusesThem_data();
    void badOptionsAsTheCommandLineRefusesThem();
    void windowOpensTheConnectionGiven();
    void listeningWindowWaitsAsLongAsTold();
    void settingsOutliveAWindowNeverClosed();
    void imageDialogOpensWhereTheLastImageWas();
    void badOptionExitsWithoutWindow_data();
    void badOptionExitsWithoutWindow();
    void killedProgramKeepsTheConnectionItOpened();

private:
    // The program's environment: its own settings and runtime directories,
    // and the offscreen platform's one leak told apart from ours.
    QProcessEnvironment programEnvironment() const;

    // Lives for the whole run: the in-process settings go under "settings", and the program's
    // config and runtime directories go next to them.
    QTemporaryDir scratch;
};

void TestGuiStart::initTestCase()
{
    EmbeddedSimulator::install();
    QVERIFY(scratch.isValid());
    // Set before any QSettings is built, so every default QSettings() here, and in the windows,
    // reads and writes under the scratch directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.filePath(QStringLiteral("settings")));
    QCoreApplication::setOrganizationName(QStringLiteral("parklink-test"));
}

void TestGuiStart::init()
{
    // Without this, values such as the TCP host and port written by windowOpensTheConnectionGiven
    // would be read back by the next test's window.
    QSettings().clear();
}

void TestGuiStart::optionsAsTheCommandLineReadsThem_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");   // the settings that matter, in one line
    QTest::addColumn<QString>("language");

    // The kind goes in as an int because the column is declared int; an empty language means no
    // --language was given.
    auto row = [](const char *name, const QStringList &arguments, ConnectionChoice::Kind kind, const QString &shown,
                  const QString &language = QString()) {
        QTest::newRow(name) << arguments << int(kind) << shown << language;
    };
    // With no options, parse still gives the simulator, but with explicitChoice false; this is how
    // it is told apart from an explicit --sim.
    row("nothing: the last connection", {}, ConnectionChoice::Sim, QStringLiteral("implicit"));
    // Parity and stop bits appear as the numbers the choice stores, not as the words given on the
    // line.
    row("serial with its line", {"--serial", "/dev/ttyUSB0", "--baud", "9600", "--parity", "even", "--data-bits", "7",
                                 "--stop-bits", "1.5", "--wired"},
        ConnectionChoice::Serial, QStringLiteral("/dev/ttyUSB0 9600 2 7 3 wired"));
    row("serial with the defaults", {"--serial=/dev/ttyS1"}, ConnectionChoice::Serial,
        QStringLiteral("/dev/ttyS1 57600 0 8 1 -"));
    // The leading zeros in "001" are dropped, so the host is stored as 192.168.1.3.
    row("tcp", {"--tcp", "192.168.001.3:10203"}, ConnectionChoice::Tcp, QStringLiteral("192.168.1.3:10203"));
    // The brackets around the IPv6 address are not kept, which is why the host and port join as
    // "::1:18000".
    row("server", {"--server", "[::1]:18000"}, ConnectionChoice::Server, QStringLiteral("::1:18000"));
    // A bare port leaves the host empty, hence the leading colon in ":18000 300".
    row("listen with a wait", {"--listen", "18000", "--wait", "300"}, ConnectionChoice::Listen,
        QStringLiteral(":18000 300"));
    row("udp", {"--udp", "10.0.0.7:5000"}, ConnectionChoice::Udp, QStringLiteral("10.0.0.7:5000"));
    row("simulator in Chinese", {"--sim", "--language", "zh_CN"}, ConnectionChoice::Sim, QStringLiteral("explicit"),
        QStringLiteral("zh_CN"));
}

void TestGuiStart::optionsAsTheCommandLineReadsThem()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QFETCH(QString, language);
    // parse throws UsageError on a bad line; none of these rows should reach that.
    const StartOptions options = StartOptions::parse(arguments);
    const ConnectionChoice &c = options.connection;
    QCOMPARE(int(c.kind), kind);
    QString settings;
    // Each kind is flattened to the one line its row expects; the default branch covers TCP,
    // server and UDP, which all keep only a host and a port.
    switch (c.kind) {
    case ConnectionChoice::Sim:
        settings = c.explicitChoice ? QStringLiteral("explicit") : QStringLiteral("implicit");
        break;
    case ConnectionChoice::Serial:
        settings = QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(c.portName)
                       .arg(c.baudRate)
                       .arg(c.parity)
                       .arg(c.dataBits)
                       .arg(c.stopBits)
                       .arg(c.wired ? QStringLiteral("wired") : QStringLiteral("-"));
        break;
    case ConnectionChoice::Listen:
        settings = QStringLiteral("%1:%2 %3").arg(c.host).arg(c.port).arg(c.waitSeconds);
        break;
    default:
        settings = QStringLiteral("%1:%2").arg(c.host).arg(c.port);
    }
    QCOMPARE(settings, shown);
    QCOMPARE(options.language, language);
    QVERIFY(!options.help && !options.version);
}

void TestGuiStart::badOptionsAsTheCommandLineRefusesThem_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("line settings without a port")
        << QStringList{"--baud", "9600"}
        << QStringLiteral("--baud, --parity, --data-bits, --stop-bits and --wired need --serial PORT");
    // The message names the clashing options in the order they were given.
    QTest::newRow("two connections") << QStringList{"--tcp", "127.0.0.1:1", "--sim"}
                                     << QStringLiteral("choose one connection: --tcp and --sim are both given");
    QTest::newRow("no port") << QStringList{"--tcp", "nohost"}
                             << QStringLiteral("--tcp must be HOST:PORT with a port from 1 to 65535, got \"nohost\"");
    QTest::newRow("wait without listen") << QStringList{"--tcp", "h:1", "--wait", "5"}
                                         << QStringLiteral("--wait needs --listen");
    QTest::newRow("a value given twice") << QStringList{"--listen", "1", "--listen", "2"}
                                         << QStringLiteral("--listen may be given only once");
    // An option that takes a value does not take the next option as that value; the error tells
    // how to pass a value starting with a dash.
    QTest::newRow("forgotten value") << QStringList{"--tcp", "--sim"}
                                     << QStringLiteral("--tcp needs a value, got the option --sim (write "
                                                       "--tcp=VALUE for a value that begins with -)");
    QTest::newRow("unknown parity") << QStringList{"--serial", "/dev/ttyUSB0", "--parity", "high"}
                                    << QStringLiteral("--parity must be one of none, even, odd, space, mark, got \"high\"");
    QTest::newRow("unknown language") << QStringList{"--language", "fr"}
                                      << QStringLiteral("--language must be one of en, zh_CN, got \"fr\"");
    QTest::newRow("a command's option") << QStringList{"--via", "1234"}
                                        << QStringLiteral("unknown option --via (see parklink-gui --help)");
    QTest::newRow("a command") << QStringList{"read"}
                               << QStringLiteral("unexpected word \"read\": the window takes options only (see "
                                                 "parklink-gui --help)");
    QTest::newRow("tour on a device") << QStringList{"--screenshots", "/tmp/x", "--tcp", "h:1"}
                                      << QStringLiteral("the screenshot tour runs against the built-in simulator only");
}

void TestGuiStart::badOptionsAsTheCommandLineRefusesThem()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // QFAIL returns from the test inside the try, so "accepted" is reported only when parse does
    // not throw.
    try {
        StartOptions::parse(arguments);
        QFAIL("accepted");
    } catch (const UsageError &refusal) {
        QCOMPARE(refusal.text, error);
    }
    // The help is shown whatever else is wrong.
    QVERIFY(StartOptions::parse(arguments + QStringList{QStringLiteral("-h")}).help);
}

void TestGuiStart::windowOpensTheConnectionGiven()
{
    // Port 0 lets the system pick a free port, which is read back through tcpPort() for the
    // address.
    Simulator station(simFixtureConfig());
    QVERIFY2(station.listenTcp(0), qPrintable(station.errorString()));
    // A serial port used before stays in the bar for next time.
    QSettings().setValue(QStringLiteral("connection/serialPort"), QStringLiteral("/dev/ttyS7"));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(station.tcpPort());
    // Only the TCP address is given here; the serial port must still come from the settings.
    const StartOptions options = StartOptions::parse({QStringLiteral("--tcp"), address});

    auto window = std::make_unique<MainWindow>();
    window->start(options.connection);
    window->show();
    ConnectionBar *bar = window->connectionBar();
    QTRY_COMPARE_WITH_TIMEOUT(bar->linkState(), ConnectionBar::Open, PROGRAM_LIMIT_MS);
    QVERIFY2(bar->stateText().contains(address), qPrintable(bar->stateText()));
    // The bar's kind, host and port widgets are set from the choice given, not left at what was
    // saved.
    QCOMPARE(bar->kindBox()->currentData().toInt(), int(ConnectionChoice::Tcp));
    QCOMPARE(bar->hostField()->text(), QStringLiteral("127.0.0.1"));
    // findChild returns the first spin box under the bar, so a second spin box there could make
    // this compare the wrong one.
    QCOMPARE(bar->findChild<QSpinBox *>()->value(), int(station.tcpPort()));
    QCOMPARE(bar->choice().portName, QStringLiteral("/dev/ttyS7"));

    // Destroyed without a close, as when the session ends under it.
    window.reset();
    // Read after the window is gone: the TCP choice has to be on disk by then.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("connection/kind")).toInt(), int(ConnectionChoice::Tcp));
    QCOMPARE(settings.value(QStringLiteral("connection/host")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.value(QStringLiteral("connection/port")).toInt(), int(station.tcpPort()));
}

// Without --wait a TCP server waits as long as it is connected; with it,
// as the command line does.
void TestGuiStart::listeningWindowWaitsAsLongAsTold()
{
    // A one-second wait keeps the test short; the connection must close when the wait ends with no
    // station.
    const StartOptions options = StartOptions::parse(
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(freePort()), QStringLiteral("--wait"),
         QStringLiteral("1")});
    MainWindow window;
    window.start(options.connection);
    ConnectionBar *bar = window.connectionBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->stateText().contains(QLatin1String("no station connected within 1 s")),
                             PROGRAM_LIMIT_MS);
    QCOMPARE(bar->linkState(), ConnectionBar::Closed);
}

void TestGuiStart::settingsOutliveAWindowNeverClosed()
{
    auto window = std::make_unique<MainWindow>();
    window->start(false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // One trigger must hide the dock, so the test expects it to start visible; the hidden state
    // must then carry over to the second window.
    trafficDock(window.get())->toggleViewAction()->trigger();
    window->connectionBar()->hostField()->setText(QStringLiteral("10.9.8.7"));
    // Written soon after the change, not only at the end.
    QTRY_COMPARE(QSettings().value(QStringLiteral("connection/host")).toString(), QStringLiteral("10.9.8.7"));
    // Destroyed without a close, and the second window below must still find the host and the
    // dock's state.
    window.reset();

    window = std::make_unique<MainWindow>();
    window->start(false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(trafficDock(window.get())->isHidden());
    QCOMPARE(window->connectionBar()->hostField()->text(), QStringLiteral("10.9.8.7"));
}

void TestGuiStart::imageDialogOpensWhereTheLastImageWas()
{
    // A directory of its own, so the directory the dialog remembers cannot be mistaken for the
    // scratch directory.
    QTemporaryDir images;
    QVERIFY(images.isValid());
    const QString image = images.filePath(QStringLiteral("node-v2.bin"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1024, '\x5a'));
    file.close();

    // Answers the dialog the button opens as a technician would, typing the
    // path into its name field, and tells where it opened. (selectFile() leaves
    // the field alone once it has the focus, which depends on timing.)
    auto browse = [](FirmwareTab *tab, const QString &choose) {
        // click() returns only once the dialog is closed, so this 20 ms timer, firing inside the
        // dialog's own event loop, is what finds the dialog and answers it.
        QString opened;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&answer, &opened, choose]() {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            // Stopped first, so the dialog is answered only once even if the timer fires again
            // before it closes.
            answer.stop();
            opened = dialog->directory().absolutePath();
            // An empty path cancels; the caller then wants only the directory the dialog opened
            // in.
            if (choose.isEmpty()) {
                dialog->reject();
            } else {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(choose);
                static_cast<QDialog *>(dialog)->accept();
            }
        });
        answer.start(20);
        QPushButton *button = tab->findChild<QPushButton *>(QStringLiteral("browseFirmware"));
        // QVERIFY returns from the function it sits in, and browse returns a QString, so the check
        // is wrapped in a lambda that returns nothing; a failure ends only that lambda.
        [button]() { QVERIFY(button->isEnabled()); }();
        button->click();
        return opened;
    };
    {
        MainWindow window;
        window.start(false);
        // A device is set first, since browse checks that the button is enabled before clicking
        // it.
        window.deviceTabs()->setDevice(NODE);
        FirmwareTab *tab = window.deviceTabs()->firmware();
        browse(tab, image);
        QCOMPARE(tab->findChild<QLineEdit *>(QStringLiteral("firmwareFile"))->text(), image);
    }
    MainWindow window;
    window.start(false);
    window.deviceTabs()->setDevice(NODE);
    // The second window's dialog must open in the directory of the image chosen in the first
    // window; browse cancels it.
    QCOMPARE(browse(window.deviceTabs()->firmware(), QString()), QDir(images.path()).absolutePath());
}

QProcessEnvironment TestGuiStart::programEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program's QSettings file then lands at program-settings/parklink/parklink-gui.conf, the
    // path the process tests check.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("program-settings")));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Qt expects the runtime directory to be readable only by its owner and warns otherwise, which
    // would add to the output the tests compare.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The same suppressions this test build carries are written to a file, so the child process's
    // leak check skips the same leaks.
    const QString suppressions = scratch.filePath(QStringLiteral("lsan.supp"));
    QFile file(suppressions);
    if (file.open(QIODevice::WriteOnly))
        file.write(__lsan_default_suppressions());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:fast_unwind_on_malloc=0"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("print_suppressions=0:suppressions=") + suppressions);
    // Set so the killed-program test can run without a display; the option tests remove it again.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Answered on a terminal with no display at all: a wrong option, the help
// and the version open no window.
void TestGuiStart::badOptionExitsWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");   // the start of what the program printed
    QTest::newRow("line settings without a port")
        << QStringList{"--wired"} << 64
        << QStringLiteral("parklink-gui: --baud, --parity, --data-bits, --stop-bits and --wired need --serial PORT\n");
    // The last byte, 256, does not fit in a byte, so the address is refused with the same wording
    // a TCP address would get.
    QTest::newRow("bad address") << QStringList{"--udp", "10.0.0.256:5000"} << 64
                                 << QStringLiteral("parklink-gui: --udp must be an IPv4 address such as 192.168.1.150, got \"10.0.0.256\"\n");
    // The help wins even over a valid connection, and only the start of its text is compared.
    QTest::newRow("help") << QStringList{"--tcp", "127.0.0.1:1", "-h"} << 0 << QStringLiteral("Usage: parklink-gui");
    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("parklink-gui " PARKLINK_VERSION "\n");
}

void TestGuiStart::badOptionExitsWithoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcessEnvironment environment = programEnvironment();
    // With no platform and no display, any attempt to open the GUI would fail, so a pass shows
    // these answers come before it.
    for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(display));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(PROGRAM, arguments);
    QVERIFY(program.waitForFinished(PROGRAM_LIMIT_MS));
    // Standard output comes first, then errors; the help and the errors may go to either stream.
    const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    QVERIFY2(printed.startsWith(output), qPrintable(printed));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    // A refused line, the help or the version must leave no settings file behind.
    QVERIFY(!QFileInfo::exists(scratch.filePath(QStringLiteral("program-settings/parklink/parklink-gui.conf"))));
}

void TestGuiStart::killedProgramKeepsTheConnectionItOpened()
{
    // A plain listening socket is enough here: the test only needs to see the program dial in.
    QTcpServer station;
    QVERIFY(station.listen(QHostAddress::LocalHost));
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.start(PROGRAM, {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(station.serverPort())});
    QVERIFY(program.waitForStarted(PROGRAM_LIMIT_MS));
    // The window dials the station at once: nobody pressed Connect.
    QTRY_VERIFY_WITH_TIMEOUT(station.hasPendingConnections(), PROGRAM_LIMIT_MS);
    const QString path = scratch.filePath(QStringLiteral("program-settings/parklink/parklink-gui.conf"));
    // A new QSettings is built on each call, so it reads what the other process has written since
    // the last call.
    auto saved = [&path](const QString &key) { return QSettings(path, QSettings::IniFormat).value(key).toInt(); };
    // Waiting for the saved port before the kill means the values must already be on disk when the
    // kill comes.
    QTRY_COMPARE_WITH_TIMEOUT(saved(QStringLiteral("connection/port")), int(station.serverPort()), PROGRAM_LIMIT_MS);
    // A kill gives the program no chance to save anything on its way out.
    program.kill();
    QVERIFY(program.waitForFinished(PROGRAM_LIMIT_MS));
    QCOMPARE(saved(QStringLiteral("connection/kind")), int(ConnectionChoice::Tcp));
    QCOMPARE(saved(QStringLiteral("connection/port")), int(station.serverPort()));
}

QTEST_MAIN(TestGuiStart)
#include "tst_guistart.moc"
