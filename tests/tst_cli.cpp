// The command-line host as a user meets it: the built program run as a
// child process against the simulator, over the pseudo-terminal of its
// built-in simulator and over the network transports of one running here.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QSerialPort>
#include <QStandardPaths>
#include <QUdpSocket>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <memory>

#include "freeport.h"
#include "simfixture.h"
#include "simulator.h"
#include "core/common/qtcompat.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"

namespace {

// Absolute path to the built program, fixed at compile time from PARKLINK_BINARY_DIR; initTestCase
// stops the whole run with a message when nothing executable is there.
const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
// Upper bound on one child run: 120000 ms is two minutes. A run still going after that is killed
// by collect and reported with finished set to false, so a hung command fails its test instead of
// hanging the suite.
constexpr int RUN_LIMIT_MS = 120000;
// Exact standard error expected when no connection option is given; commandsAgainstSimulator
// compares the whole of standard error with it, so any change to this notice in the program has to
// be copied here word for word.
const QString SIMULATOR_NOTICE = QStringLiteral(
    "parklink: no connection chosen: talking to the built-in simulator, not to a device "
    "(choose one with --serial PORT, --tcp, --server, --listen or --udp)\n");

// Outcome of one child run as collect fills it. The defaults (crash exit, code -1, empty texts)
// describe a process that never reported back.
struct Run {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts from this test process's whole environment and overrides or adds each given variable. A
// variable given with an empty value is still set, which emptyApnPasswordIsRefused relies on to
// tell "set but empty" apart from a removed variable.
QProcessEnvironment environment(const QHash<QString, QString> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

// Turns a started process into a Run. When the wait ran out, the process is killed and waited for
// first, so exit status and code are read from a dead process and the output holds only what had
// arrived.
Run collect(QProcess &process, bool finished)
{
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    // Both streams are read only after the process has ended, so QProcess has buffered all of
    // their output; they are decoded as UTF-8 because the expected texts are compared as QStrings.
    return {finished, process.exitStatus(), process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Runs parklink to its end while this process's event loop keeps turning,
// so that a simulator living here can answer it.
Run runCli(const QStringList &args, const QProcessEnvironment &env = environment())
{
    // A fresh QProcess per run, so no state carries over between runs; the environment defaults to
    // a copy of this process's own.
    QProcess process;
    process.setProcessEnvironment(env);
    // The spy is connected before start so that even a program that exits at once is recorded.
    // QSignalSpy::wait turns the event loop, which lets sockets of a simulator in this process
    // answer while the child runs.
    QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start(CLI, args);
    return collect(process, done.wait(RUN_LIMIT_MS));
}

// Builds a deterministic image so delivered firmware can be compared byte for byte with a second
// call using the same arguments. The salt tells images apart, and i / 128 adds one more for each
// 128 bytes. Example with salt 1: i = 0 gives 1; i = 128 gives 3968 + 1 + 1 = 3970, and 3970 &
// 0xFF = 130.
QByteArray testImage(int size, int salt)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 31 + salt + i / 128) & 0xFF);
    return image;
}

// The shared simulated devices behind the simulator's network transports;
// the direct node transmits, so that a command in answer mode gets its turn,
// unless a test wants a quiet line.
struct NetworkSim {
    // Heartbeat 500 ms by default; apnPasswordLengthStaysHidden passes 0 for a line with no node
    // reports. The rest of the configuration comes from simFixtureConfig, with the reconnect
    // interval shortened to 200 ms.
    explicit NetworkSim(int nodeHeartbeatMs = 500)
    {
        SimConfig config = simFixtureConfig();
        config.nodeHeartbeatMs = nodeHeartbeatMs;
        config.reconnectMs = 200;
        // The simulator is owned here and lives as long as the NetworkSim, so each test that
        // declares one gets its own devices, ports and register contents.
        sim = std::make_unique<Simulator>(config);
    }

    std::unique_ptr<Simulator> sim;
};

// A pseudo-terminal for the command's standard input or output; the
// descriptors are kept from the command's process.
struct Pty {
    // On openpty failure both descriptors stay -1 and path stays empty; callers check slave >= 0
    // before using it. Close-on-exec keeps both ends out of the child, so closing them here really
    // closes the terminal.
    Pty()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        // Name of the slave side, handed to the child as a file for standard input or output, or
        // as a serial port.
        path = QString::fromLocal8Bit(ttyname(slave));
    }
    // Closes only the descriptors that were actually opened.
    ~Pty()
    {
        for (int fd : {master, slave}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Copying is deleted because a copy would close the same two descriptors a second time in its
    // destructor.
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // True only when the slave's terminal settings can be read and echo is on; passwordPrompt uses
    // it to see the program turn echo off for the prompt and back on afterwards.
    bool echoes() const
    {
        termios settings {};
        return tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // Drains the master side without blocking: poll with a zero timeout and read 4096-byte chunks
    // until nothing is ready or read returns 0 or an error, which also ends the loop once the
    // other side is gone.
    QByteArray readAvailable() const
    {
        QByteArray bytes;
        char buffer[4096];
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, int(got));
        }
        return bytes;
    }

    // Descriptors from openpty; -1 means not open.
    int master = -1;
    int slave = -1;
    // Device path of the slave, empty when openpty failed.
    QString path;
};

// The command run as the unprivileged user nobody, without any group.
Run runAsNobody(const QStringList &args)
{
    // setpriv switches the real and effective user and group to 65534 and clears the supplementary
    // groups before running the program. No environment is set, so the child inherits this
    // process's environment unchanged.
    QProcess process;
    QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start(QStringLiteral("setpriv"),
                  QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", CLI} + args);
    return collect(process, done.wait(RUN_LIMIT_MS));
}

// Changing to another user needs root, and setpriv has to be on PATH; tests that need it skip
// otherwise.
bool canRunAsNobody()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

// A port nothing listens on.
quint16 closedUdpPort()
{
    // Binds an ephemeral port on loopback only to learn its number; the socket closes when the
    // function returns, so nothing listens there afterwards.
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// Takes one line of trimmed output and parses it as JSON. An index past the last line gives an
// empty string through value(), which parses to an empty object, so a missing line shows up as
// failed field checks rather than a crash.
QJsonObject jsonLine(const QString &out, int index)
{
    return QJsonDocument::fromJson(out.trimmed().split(QLatin1Char('\n')).value(index).toUtf8()).object();
}

// Gives the trimmed text back only when it is a single line; badInput compares the result with the
// trimmed error so that a multi-line error fails and shows the marker.
QString oneLine(const QString &text)
{
    return text.trimmed().contains(QLatin1Char('\n')) ? QStringLiteral("<several lines>") : text.trimmed();
}

} // namespace

// QtTest runs initTestCase first, then each slot in declaration order, calling a slot's _data
// function before it to supply one row per case.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void commandsAgainstSimulator_data();
    void commandsAgainstSimulator();
    void networkTransports_data();
    void networkTransports();
    void writeChangesTheDevice();
    void upgradeDeliversTheImage();
    void apnPasswordStaysOutOfSight();

    void jsonResults_data();
    void jsonResults();

    void badInput_data();
    void badInput();

    void interrupt_data();
    void interrupt();
    void silentRelayedNodeTimesOut();
    void imageSmallerThanTheDeviceExpectsFails();
    void quietKeepsEachCommandsResult();
    void upgradeJsonSummarisesProgress();
    void emptyApnPasswordIsRefused();
    void versionAndOutputErrors();
    void lostLinkIsNoCancellation();
    void stationLeavingListenEndsTheCommand();
    void serialPortVanishingEndsTheCommand();

    void apnPasswordLengthStaysHidden();
    void passwordPrompt_data();
    void passwordPrompt();
    void closedPipeNeverKillsACommand_data();
    void closedPipeNeverKillsACommand();
    void interruptedAfterTheCommandWentOut();
    void cancelBeforeTheLinkIsUpIsJson();
    void udpClosedPortIsReportedAtOnce();
    void serialOpenErrorsNameTheCause_data();
    void serialOpenErrorsNameTheCause();
    void portsListsOnlyPortsTheUserMayOpen();
    void dumbTerminalGetsNoEscapes_data();
    void dumbTerminalGetsNoEscapes();
    void nonUtf8FileNames();

    void decodeShowsTheLibraryTexts_data();
    void decodeShowsTheLibraryTexts();

    void helpForEveryCommand();

private:
    // Writes bytes into the temporary directory and returns the full path, or an empty string when
    // the file cannot be opened or not all bytes are written.
    QString writeFile(const QString &name, const QByteArray &bytes);

    // Removed with all its contents when the test object goes; holds the firmware images, the fifo
    // and the non-UTF-8 file.
    QTemporaryDir files;
    // Filled in by initTestCase, which QtTest runs before any _data function, so the data
    // functions can already put these paths into their rows.
    QString stationImage;
    QString nodeImage;
    QString dtuImage;
};

void TestCli::initTestCase()
{
    // QSignalSpy can only record arguments of a registered metatype; without this the spies on
    // QProcess::finished could not store the exit status.
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    QVERIFY2(QFileInfo(CLI).isExecutable(), qPrintable(CLI + QStringLiteral(" is not built")));
    QVERIFY(files.isValid());
    // Three images of different sizes and salts (3000, 2500 and 1000 bytes), so each delivered
    // image is distinct; the tests later rebuild them with the same arguments to compare.
    stationImage = writeFile(QStringLiteral("KT_BASE_F.V_020100_V.bin"), testImage(3000, 1));
    nodeImage = writeFile(QStringLiteral("KT_NODE_F.V_010203_V.bin"), testImage(2500, 2));
    dtuImage = writeFile(QStringLiteral("dtu.bin"), testImage(1000, 3));
}

QString TestCli::writeFile(const QString &name, const QByteArray &bytes)
{
    // A short write counts as failure as well as a failed open, so a returned path always names a
    // file holding all the bytes.
    QFile file(files.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

void TestCli::commandsAgainstSimulator_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("keyLines");
    // Station ID used by most rows; the program's built-in simulator answers for it, and for nodes
    // 0A1B2C and 0D0E0F and DTU 112233.
    const QString s = QStringLiteral("1234");
    const QString via = QStringLiteral("--via");
    // Adds one row: the program's arguments and the texts that must each appear somewhere in
    // standard output.
    auto row = [](const char *name, const QStringList &args, const QStringList &lines) {
        QTest::newRow(name) << args << lines;
    };
    // Each key line only has to be a substring of some output line; order and the other lines are
    // not checked.
    row("scan station", {"scan", "station"}, {"1234"});
    row("simulator chosen", {"--sim", "read", "station", s}, {"基站ID：0x1234"});
    row("scan node through station", {via, s, "scan", "node"}, {"基站 1234 收到命令", "0A1B2C"});
    row("read station", {"read", "station", s}, {"读取基站 1234 的参数成功", "基站ID：0x1234"});
    row("read node in answer mode", {"read", "node", "0D0E0F"}, {"读取节点 0D0E0F 的参数成功", "节点ID：0x0D0E0F"});
    row("read node through station", {via, s, "read", "node", "0A1B2C"},
        {"正在读取节点 0A1B2C 的参数（通过基站 1234 转发）", "节点ID：0x0A1B2C"});
    row("read dtu", {"read", "dtu", "112233"}, {"透传模块ID：0x112233"});
    row("write station", {"write", "station", s, "heartbeat=120"}, {"读取基站 1234 的参数成功", "写入基站 1234 参数成功"});
    row("write node", {via, s, "write", "node", "0A1B2C", "channel=12", "heartbeat=600"}, {"写入节点 0A1B2C 参数成功"});
    row("write dtu", {"write", "dtu", "112233", "value16=7", "bytes24=01020304"}, {"写入透传模块 112233 参数成功"});
    row("state station", {"state", "station", s}, {"读取基站 1234 的运行状态成功", "基站电压：12V"});
    row("state node", {via, s, "state", "node", "0A1B2C"}, {"读取节点 0A1B2C 的运行状态成功", "节点电压: 3.6 V"});
    row("state dtu", {"state", "dtu", "112233"}, {"读取透传模块 112233 的运行状态成功", "USB串口    硬件存在  初始化成功"});
    row("restart", {"restart", "station", s}, {"基站 1234 重启完成"});
    row("change-id", {"change-id", "station", s, "5678"}, {"更改基站 1234 的ID成功", "\t新ID: 5678"});
    row("regs", {"regs", "station", s, "1060", "10"}, {"读取基站 1234 的寄存器数据成功", "状态：已经注册，已经校时"});
    row("set-regs", {"set-regs", "station", s, "516", "00 1E"}, {"写入基站 1234 的寄存器数据成功"});
    // 1000 bytes in 128-byte packets is 7 full packets and one of 104 bytes, hence "8/8 packets".
    row("upgrade dtu", {"upgrade", "dtu", "112233", dtuImage}, {"向透传模块 112233 传输功能固件成功", "upgrade: 8/8 packets"});
    row("upgrade station", {"upgrade", "station", s, stationImage}, {"通知升级基站 1234 完成", "向基站 1234 传输功能固件成功"});
    row("upgrade node through station", {via, s, "upgrade", "node", "0A1B2C", nodeImage},
        {"通知升级节点 0A1B2C 完成", "向节点 0A1B2C 传输功能固件成功"});
    // A node's image sent to a station with --to-station and --boot; only the boot-firmware
    // success text is checked.
    row("node firmware to station", {"upgrade", "station", s, nodeImage, "--to-station", "--boot"},
        {"向基站 1234 传输启动固件成功"});
    row("notify-upgrade", {"notify-upgrade", "station", s, stationImage, "--boot"}, {"通知升级基站 1234 完成"});
    row("nodes", {"nodes", s}, {"读取基站 1234 的节点信息列表成功", "1  0A1B2C"});
    row("add-node", {"add-node", s, "0D0E0F"}, {"向基站 1234  添加节点 0D0E0F 完成"});
    row("delete-node", {"delete-node", s, "0A1B2C"}, {"向基站 1234  删除节点 0A1B2C 完成"});
    row("clear-state", {"clear-state", s, "0A1B2C", "--login", "--upgrade"}, {"清除基站 1234 中的节点状态完成"});
    row("apn", {"apn", s}, {"读取基站 1234 的APN成功", "Apn使能：否"});
    row("net-sleep read", {"net-sleep", s}, {"读取基站 1234 的剩余网络休眠时间成功", "\t剩余分钟: 0"});
    row("net-sleep set", {"net-sleep", s, "30"}, {"设置基站 1234 进行休眠完成"});
    row("scan-frequency", {"scan-frequency", s}, {"基站 1234 收到扫频命令，请在2分钟后读取运行状态"});
    row("sleep", {via, s, "sleep", "0A1B2C", "600"}, {"节点 0A1B2C 休眠成功"});
    row("wakeup", {"wakeup", "0D0E0F", "60"}, {"节点 0D0E0F 唤醒成功"});
    row("correct-park", {via, s, "correct-park", "0A1B2C"}, {"节点 0A1B2C 收到纠正无车的命令，将进行纠正，请不要产生干扰"});
    // --frames 1 ends the monitor after one received frame, so this row finishes on its own.
    row("monitor", {"monitor", "--frames", "1"}, {"[A2]<节点上报心跳>", "-- 1 frame in"});
    // The demo runs a series of commands; its key lines come from several of them and from its
    // closing line.
    row("demo", {"demo"},
        {"$ parklink scan station", "读取基站 1234 的参数成功", "写入基站 1234 参数成功", "读取基站 1234 的运行状态成功",
         "读取基站 1234 的节点信息列表成功", "节点ID：0x0A1B2C", "向节点 0A1B2C 传输功能固件成功", "That was the whole tour"});
}

void TestCli::commandsAgainstSimulator()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, keyLines);
    // Rows without a connection option run against the program's built-in simulator, which is what
    // the notice on standard error reports.
    const Run run = runCli(args);
    // On failure the message carries the exit code and both streams, so the cause is visible in
    // the test log.
    QVERIFY2(run.finished && run.status == QProcess::NormalExit && run.exitCode == 0,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.exitCode).arg(run.out, run.err)));
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    for (const QString &key : keyLines) {
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [&key](const QString &line) { return line.contains(key); });
        QVERIFY2(found, qPrintable(QStringLiteral("no line with \"%1\" in:\n%2").arg(key, run.out)));
    }
    // Without a connection chosen the run says once that it talks to the
    // simulator; standard output stays the device's answer alone.
    const bool chosen = args.contains(QStringLiteral("--sim")) || args.first() == QLatin1String("demo");
    // For the rows naming --sim and for demo standard error must be empty; for every other row it
    // must be the notice exactly, once, with nothing else.
    QCOMPARE(run.err, chosen ? QString() : SIMULATOR_NOTICE);
}

void TestCli::networkTransports_data()
{
    // Only the connection option is given here; the test function fills in the address from the
    // port the simulator actually got.
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("keyLine");
    QTest::newRow("tcp") << "--tcp" << QStringList{"state", "station", "1234"} << "读取基站 1234 的运行状态成功";
    QTest::newRow("tcp, node through station")
        << "--tcp" << QStringList{"--via", "1234", "read", "node", "0A1B2C"} << "节点ID：0x0A1B2C";
    QTest::newRow("application server")
        << "--server" << QStringList{"--via", "1234", "state", "node", "0A1B2C"} << "读取节点 0A1B2C 的运行状态成功";
    // UDP rows address nodes only; a station over UDP is refused (see badInput).
    QTest::newRow("udp, node in answer mode") << "--udp" << QStringList{"read", "node", "0D0E0F"} << "节点ID：0x0D0E0F";
    QTest::newRow("udp, monitor") << "--udp" << QStringList{"monitor", "--subscribe", "0D0E0F", "--frames", "1"}
                                  << "<- 节点0D0E0F [A2]<节点上报心跳>";
    // Here the direction is reversed: the program listens and the simulator dials in as a station.
    QTest::newRow("listening for the station") << "--listen" << QStringList{"nodes", "1234"} << "1  0A1B2C";
}

void TestCli::networkTransports()
{
    QFETCH(QString, connection);
    QFETCH(QStringList, args);
    QFETCH(QString, keyLine);
    // Heartbeats every 500 ms, so the answer-mode node 0D0E0F transmits during the UDP read and
    // monitor rows.
    NetworkSim net;
    QString address;
    if (connection == QLatin1String("--tcp")) {
        // Port 0 lets the system choose a free port; tcpPort reports the one in use.
        QVERIFY(net.sim->listenTcp(0));
        address = QStringLiteral("127.0.0.1:%1").arg(net.sim->tcpPort());
    } else if (connection == QLatin1String("--server")) {
        QVERIFY(net.sim->listenAppServer(0));
        address = QStringLiteral("127.0.0.1:%1").arg(net.sim->appServerPort());
    } else if (connection == QLatin1String("--udp")) {
        QVERIFY(net.sim->bindUdp(0));
        address = QStringLiteral("127.0.0.1:%1").arg(net.sim->udpPort());
    } else {
        // For --listen the simulator connects out to a port taken from freePort, on which the
        // program is expected to listen.
        const quint16 port = freePort();
        QVERIFY(net.sim->connectTcp(QStringLiteral("127.0.0.1"), port));
        address = QStringLiteral("127.0.0.1:%1").arg(port);
        // --wait 60 goes before the command words, so the program waits for the station to dial in
        // rather than giving up at once.
        args = QStringList{"--wait", "60"} + args;
    }
    // Arguments in the order connection option, address, then global options and the command.
    const Run run = runCli(QStringList{connection, address} + args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(keyLine), qPrintable(run.out));
}

void TestCli::writeChangesTheDevice()
{
    NetworkSim net;
    QVERIFY(net.sim->listenTcp(0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(net.sim->tcpPort());
    // Snapshot of the station's registers before the write; expected values are derived from it so
    // only the three named fields may differ.
    const QByteArray before = net.sim->registers(DEVICE_STATION, QStringLiteral("1234"));
    const Run run = runCli({"--tcp", address, "write", "station", "1234", "heartbeat=0x78", "serverPort=18001",
                            "serverIp=010.000.000.005"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Expected block: the earlier snapshot with just the three named fields replaced by their
    // encoded values.
    QByteArray expected = before;
    expected.replace(40, 4, QByteArray::fromHex("0A000005"));   // zero-padded octets are decimal
    expected.replace(50, 2, QByteArray::fromHex("4651"));       // server port 18001
    expected.replace(60, 2, QByteArray::fromHex("0078"));       // heartbeat 120 s
    // Compares 72 bytes from offset 12 as spaced hex, so a mismatch shows exactly which bytes
    // differ.
    const QByteArray after = net.sim->registers(DEVICE_STATION, QStringLiteral("1234"));
    // Everything not named goes back as it was read (the station's own
    // fixed bytes aside, which the device image already holds).
    QCOMPARE(after.mid(12, 72).toHex(' '), expected.mid(12, 72).toHex(' '));
}

void TestCli::upgradeDeliversTheImage()
{
    NetworkSim net;
    QVERIFY(net.sim->listenTcp(0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(net.sim->tcpPort());
    // The node is upgraded through station 1234, then the station directly, both over the same TCP
    // simulator; each delivered firmware must equal a freshly built testImage with the arguments
    // initTestCase used.
    const Run node = runCli({"--tcp", address, "--via", "1234", "upgrade", "node", "0A1B2C", nodeImage});
    QVERIFY2(node.exitCode == 0, qPrintable(node.out + node.err));
    QCOMPARE(net.sim->firmware(DEVICE_NODE, QStringLiteral("0A1B2C")), testImage(2500, 2));
    const Run station = runCli({"--tcp", address, "upgrade", "station", "1234", stationImage});
    QVERIFY2(station.exitCode == 0, qPrintable(station.out + station.err));
    QCOMPARE(net.sim->firmware(DEVICE_STATION, QStringLiteral("1234")), testImage(3000, 1));
}

// The password reaches the station, and nothing printed shows it, not even
// the raw traffic of -v.
void TestCli::apnPasswordStaysOutOfSight()
{
    // Eight printable bytes, searched for in output both as text and as the uppercase spaced hex
    // that traffic dumps show.
    const QByteArray password("s3cretPW");
    NetworkSim net;
    QVERIFY(net.sim->listenTcp(0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(net.sim->tcpPort());
    // The password is passed through PARKLINK_APN_PASSWORD because the command line refuses it
    // (see badInput).
    const auto env = environment({{QStringLiteral("PARKLINK_APN_PASSWORD"), QString::fromLatin1(password)}});
    const Run run = runCli({"-v", "--tcp", address, "set-apn", "1234", "--enable", "--name", "cmnet", "--password"}, env);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY(run.out.contains(QStringLiteral("写入基站 1234 APN完成")));
    // Bytes 180 to 255 are the APN block; finding the password there shows it reached the station.
    QVERIFY(net.sim->registers(DEVICE_STATION, QStringLiteral("1234")).mid(180, 76).contains(password));
    const QString printed = run.out + run.err;
    QVERIFY(!printed.contains(QString::fromLatin1(password)));
    // The uppercase hex with spaces is the form raw frames take under -v, so the password must not
    // appear in that form either.
    QVERIFY(!printed.contains(QString::fromLatin1(password.toHex(' ').toUpper())));

    // A second run reads the APN back with -v; the name comes back in clear, the password in
    // neither form.
    const Run reread = runCli({"-v", "--tcp", address, "apn", "1234"});
    QVERIFY2(reread.exitCode == 0, qPrintable(reread.out + reread.err));
    QVERIFY(reread.out.contains(QStringLiteral("APN名称：cmnet")));
    QVERIFY(!(reread.out + reread.err).contains(QString::fromLatin1(password)));
    QVERIFY(!(reread.out + reread.err).contains(QString::fromLatin1(password.toHex(' ').toUpper())));
    // The sub-station IDs the block begins with are part of what apn shows.
    const QByteArray block = net.sim->registers(DEVICE_STATION, QStringLiteral("1234")).mid(180, 76);
    // The first two bytes of the block in uppercase hex without spaces; for example bytes 0x12
    // 0x34 would have to appear as "1234".
    QVERIFY2(reread.out.contains(QStringLiteral("子基站ID：") + QString::fromLatin1(block.left(2).toHex().toUpper())),
             qPrintable(reread.out));

    // Register dumps that cover the password, whatever their range.
    for (const QStringList &range : {QStringList{"180", "76"}, QStringList{"200", "20"}}) {
        // Each of the two ranges is dumped both as -v text and as JSON: the whole block, and 20
        // bytes from 200 lying inside it.
        for (const QString &mode : {QStringLiteral("-v"), QStringLiteral("--json")}) {
            const Run regs = runCli(QStringList{mode, "--tcp", address, "regs", "station", "1234"} + range);
            QVERIFY2(regs.exitCode == 0, qPrintable(regs.out + regs.err));
            const QString shown = regs.out + regs.err;
            QVERIFY2(!shown.contains(QString::fromLatin1(password.toHex(' ').toUpper())), qPrintable(shown));
            QVERIFY2(!shown.contains(QString::fromLatin1(password.toHex().toUpper())), qPrintable(shown));
            // "** " marks a hidden byte; its presence shows the dump really covered the password
            // and masked it rather than skipping it.
            QVERIFY2(shown.contains(QStringLiteral("** ")), qPrintable(shown));
        }
    }
}

void TestCli::jsonResults_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("tasks");
    // One expected task name per JSON line, in order: a write reads the block first, so it prints
    // two lines.
    QTest::newRow("read") << QStringList{"--json", "read", "station", "1234"} << QStringList{"ReadTask"};
    QTest::newRow("write reads first")
        << QStringList{"--json", "write", "station", "1234", "heartbeat=120"} << QStringList{"ReadTask", "WriteTask"};
    QTest::newRow("relayed, with traffic")
        << QStringList{"--json", "-v", "--via", "1234", "read", "node", "0A1B2C"} << QStringList{"ReadTask"};
    QTest::newRow("scan") << QStringList{"--json", "scan", "station"} << QStringList{"ScanIdTask"};
}

void TestCli::jsonResults()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, tasks);
    // The simulator chosen on purpose, so that standard error has no notice.
    const Run run = runCli(QStringList{"--sim"} + args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Only the JSON lines, even with -v: the library's log lines stay out.
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // One JSON object per line and one line per task; the count of lines must match the tasks
    // exactly.
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), tasks.size());
    for (int i = 0; i < lines.size(); ++i) {
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(lines.at(i).toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(lines.at(i)));
        // The command name is the first argument that is a lowercase word, e.g. for {"--json",
        // "-v", "--via", "1234", "read", ...} the options start with '-' and 1234 with a digit, so
        // "read" is taken.
        QCOMPARE(object.value("command").toString(), args.at(args.indexOf(QRegularExpression("^[a-z][a-z-]*$"))));
        QCOMPARE(object.value("task").toString(), tasks.at(i));
        QVERIFY(object.value("device").toObject().contains("kind"));
        QVERIFY(object.value("device").toObject().contains("id"));
        QCOMPARE(object.value("state").toString(), QStringLiteral("STATE_DONE"));
        QVERIFY(object.value("content").isString());
        QVERIFY(object.value("messages").isArray());
        QVERIFY(object.value("seconds").isDouble());
        if (args.contains(QStringLiteral("-v"))) {
            const QJsonArray traffic = object.value("traffic").toArray();
            QVERIFY(!traffic.isEmpty());
            // Under -v each result carries its traffic; the first entry's raw frame, as spaced
            // hex, must start with these bytes.
            QVERIFY(traffic.first().toObject().value("hex").toString().startsWith(QStringLiteral("AB AB 00 12 34 68")));
        }
    }
    // A scan lists each station found among its messages; 1234 must be one of them.
    if (tasks.first() == QLatin1String("ScanIdTask"))
        QVERIFY(QJsonDocument::fromJson(lines.first().toUtf8()).object().value("messages").toArray().contains("1234"));
}

void TestCli::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // One address from freePort shared by the rows that need a connection that should fail or
    // never be reached.
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(freePort());
    // Every usage error expects exit code 64 and a fragment of the error text; only the connection
    // failures further down expect 69.
    QTest::newRow("station ID too long") << QStringList{"read", "station", "12345"} << 64 << "4 hex digits";
    QTest::newRow("node ID too short") << QStringList{"read", "node", "0A1B2"} << 64 << "6 hex digits";
    QTest::newRow("non-hex node ID") << QStringList{"state", "node", "0A1B2G"} << 64 << "0A1B2G";
    QTest::newRow("line break in an ID") << QStringList{"read", "node", "0A1B2\n"} << 64 << "6 hex digits";
    QTest::newRow("non-hex relay station") << QStringList{"--via", "12X4", "read", "node", "0A1B2C"} << 64 << "--via";
    QTest::newRow("new ID of a node's length for a station")
        << QStringList{"change-id", "station", "1234", "0A1B2C"} << 64 << "NEWID";
    QTest::newRow("unknown kind") << QStringList{"read", "lamp", "1234"} << 64 << "lamp";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 64 << "frobnicate";
    QTest::newRow("unknown option") << QStringList{"--frob", "read", "station", "1234"} << 64 << "--frob";
    QTest::newRow("option of another command") << QStringList{"read", "station", "1234", "--boot"} << 64 << "--boot";
    QTest::newRow("missing argument") << QStringList{"regs", "station", "1234", "0"} << 64 << "START LEN";
    QTest::newRow("unknown field") << QStringList{"write", "station", "1234", "colour=red"} << 64 << "serverIp";
    QTest::newRow("value out of range") << QStringList{"write", "node", "0D0E0F", "channel=0"} << 64 << "1 to 256";
    QTest::newRow("bad address") << QStringList{"write", "station", "1234", "serverIp=10.0.0.256"} << 64 << "IPv4";
    QTest::newRow("too many registers") << QStringList{"regs", "station", "1234", "0", "251"} << 64 << "250";
    QTest::newRow("registers of a DTU") << QStringList{"regs", "dtu", "112233", "0", "4"} << 64 << "station or node";
    QTest::newRow("odd hex") << QStringList{"set-regs", "station", "1234", "516", "ABC"} << 64 << "ABC";
    QTest::newRow("missing firmware file")
        << QStringList{"upgrade", "node", "0D0E0F", "/nonexistent/KT_NODE_F.V_010203_V.bin"} << 64 << "not found";
    QTest::newRow("password on the command line")
        << QStringList{"set-apn", "1234", "--password=hunter2"} << 64 << "never given on the command line";
    QTest::newRow("password without terminal") << QStringList{"set-apn", "1234", "--password"} << 64
                                               << "PARKLINK_APN_PASSWORD";
    // 80 characters, past the 57 the expected message gives as the limit for an APN name.
    const QString longText(80, QLatin1Char('a'));
    QTest::newRow("APN name of 80 characters") << QStringList{"set-apn", "1234", "--name", longText} << 64 << "at most 57";
    QTest::newRow("APN user not ASCII") << QStringList{"set-apn", "1234", "--user", "用户"} << 64 << "printable ASCII";
    QTest::newRow("five substations")
        << QStringList{"set-apn", "1234", "--substations", "0001,0002,0003,0004,0005"} << 64 << "six station IDs";
    QTest::newRow("substation ID too short")
        << QStringList{"set-apn", "1234", "--substations", "0001,0002,0003,0004,0005,006"} << 64 << "--substations";
    QTest::newRow("node ID to add too short") << QStringList{"add-node", "1234", "0D0E0"} << 64 << "NODE";
    QTest::newRow("node ID to clear of a station's length")
        << QStringList{"clear-state", "1234", "0D0E", "--login"} << 64 << "NODE";
    QTest::newRow("registers beyond the end") << QStringList{"regs", "station", "1234", "65535", "2"} << 64 << "65535";
    QTest::newRow("set-regs without bytes") << QStringList{"set-regs", "node", "0D0E0F", "0", "0x"} << 64 << "HEX";
    QTest::newRow("sleep too long") << QStringList{"sleep", "0D0E0F", "65536"} << 64 << "SECONDS";
    QTest::newRow("network sleep too long") << QStringList{"net-sleep", "1234", "65536"} << 64 << "MINUTES";
    QTest::newRow("node's station ID too long")
        << QStringList{"write", "node", "0D0E0F", "stationId=12345"} << 64 << "stationId";
    QTest::newRow("node frequency beyond 32 bits")
        << QStringList{"write", "node", "0D0E0F", "frequency=4294967296"} << 64 << "frequency";
    QTest::newRow("DTU bytes short") << QStringList{"write", "dtu", "112233", "bytes24=AABB"} << 64 << "4 hex bytes";
    QTest::newRow("version not hex")
        << QStringList{"upgrade", "node", "0D0E0F", nodeImage, "--version", "01020G"} << 64 << "6 hex digits";
    QTest::newRow("monitor longer than its timer counts")
        << QStringList{"monitor", "--seconds", "1000000000"} << 64 << "--seconds must be a number from 1 to 2147483";
    QTest::newRow("two connections") << QStringList{"--sim", "--tcp", closed, "scan", "station"} << 64 << "one connection";
    QTest::newRow("node over tcp without relay")
        << QStringList{"--tcp", closed, "read", "node", "0A1B2C"} << 64 << "--via";
    QTest::newRow("station over udp") << QStringList{"--udp", closed, "read", "station", "1234"} << 64 << "node frames";
    QTest::newRow("udp monitor without subscription") << QStringList{"--udp", closed, "monitor"} << 64 << "--subscribe";
    QTest::newRow("port missing") << QStringList{"--tcp", "127.0.0.1", "read", "station", "1234"} << 64 << "HOST:PORT";
    QTest::newRow("not a frame") << QStringList{"decode", "12", "34"} << 64 << "no complete frame";
    // A TCP connection that fails exits with 69, and the error names the address that was tried.
    QTest::newRow("unreachable host") << QStringList{"--tcp", closed, "read", "station", "1234"} << 69 << closed;
    QTest::newRow("absent serial port")
        << QStringList{"--serial", "/dev/parklink-absent", "read", "station", "1234"} << 69 << "/dev/parklink-absent";
    QTest::newRow("address with two ports") << QStringList{"--tcp", "127.0.0.1:21001:5", "read", "station", "1234"}
                                            << 64 << "HOST:PORT";
    QTest::newRow("address that is no IPv4 address")
        << QStringList{"--tcp", "10.0.0.256:5000", "read", "station", "1234"} << 64 << "IPv4";
    QTest::newRow("empty serial port") << QStringList{"--serial", "", "read", "station", "1234"} << 64 << "--serial";
    // Paths that exist but are no serial port: a character device, a regular file and a directory,
    // all to be refused with 64.
    for (const char *path : {"/dev/null", "/etc/hostname", "/tmp"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 as serial port").arg(QLatin1String(path))))
            << QStringList{"--serial", path, "read", "station", "1234"} << 64 << "not a serial port";
    }
    // The fifo is removed first because mkfifo fails on a name that already exists; opening a fifo
    // for reading with no writer would block, so it must be refused by its type.
    const QString fifo = files.filePath(QStringLiteral("fifo.bin"));
    QFile::remove(fifo);
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    for (const QString &path : {QStringLiteral("/dev/null"), QStringLiteral("/tmp"), fifo}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 as firmware").arg(path)))
            << QStringList{"upgrade", "dtu", "112233", path} << 64 << "not a regular file";
    }
    QTest::newRow("wrong check byte") << QStringList{"decode", "AB AB 00 12 34 12 00 01 31 05"} << 64 << "check byte";
    QTest::newRow("negative number") << QStringList{"net-sleep", "1234", "-1"} << 64 << "from 0 to";
    QTest::newRow("negative register") << QStringList{"regs", "station", "1234", "-5", "4"} << 64 << "from 0 to 65535";
    QTest::newRow("password as a value") << QStringList{"set-apn", "1234", "--password", "hunter2"} << 64
                                         << "--password takes no value";
    QTest::newRow("change-id to the scan address") << QStringList{"change-id", "node", "0D0E0F", "000000"} << 64
                                                   << "000000";
    QTest::newRow("--via twice") << QStringList{"--via", "1234", "--via", "4321", "read", "node", "0A1B2C"} << 64
                                 << "--via may be given only once";
    QTest::newRow("--timeout twice") << QStringList{"--timeout", "5", "--timeout=9", "read", "station", "1234"} << 64
                                     << "--timeout may be given only once";
    QTest::newRow("--baud twice") << QStringList{"--serial", "/dev/parklink-absent", "--baud", "9600", "--baud", "19200",
                                                 "read", "station", "1234"} << 64 << "--baud may be given only once";
    QTest::newRow("--tcp twice") << QStringList{"--tcp", closed, "--tcp", closed, "read", "station", "1234"} << 64
                                 << "--tcp may be given only once";
    QTest::newRow("--tcp twice, campaign report")
        << QStringList{"--tcp", closed, "--tcp", closed, "campaign", "report", "--db", "x.db", "--name", "a"} << 64
        << "--tcp may be given only once";
    QTest::newRow("--wait twice") << QStringList{"--listen", "18000", "--wait", "1", "--wait", "2", "nodes", "1234"} << 64
                                  << "--wait may be given only once";
    QTest::newRow("--name twice") << QStringList{"set-apn", "1234", "--name", "a", "--name", "b"} << 64
                                  << "--name may be given only once";
    // A valued option never takes the next option as its value.
    QTest::newRow("option as the APN name") << QStringList{"set-apn", "1234", "--name", "--password"} << 64
                                            << "--name needs a value, got the option --password";
    QTest::newRow("option as the relay station") << QStringList{"--via", "--json", "read", "node", "0A1B2C"} << 64
                                                 << "--via needs a value";
    // Codes the option lists have no name for, and the scan address as a
    // node's station.
    QTest::newRow("work mode 4") << QStringList{"write", "station", "1234", "workMode=4"} << 64 << "workMode must be one of";
    QTest::newRow("work mode 7") << QStringList{"write", "station", "1234", "workMode=7"} << 64 << "6-中继1";
    QTest::newRow("work type 3") << QStringList{"write", "node", "0D0E0F", "workType=3"} << 64 << "workType must be one of";
    QTest::newRow("node under station 0000") << QStringList{"--via", "1234", "write", "node", "0A1B2C", "stationId=0000"}
                                             << 64 << "stationId 0000";
    // Numbers are digits, with 0x for hex or a minus sign: nothing else.
    for (const char *number : {" 120", "120 ", "0x 10", "0x+10", "+5", "-0", "0x"}) {
        QTest::newRow(qPrintable(QStringLiteral("number \"%1\"").arg(QLatin1String(number))))
            << QStringList{"write", "station", "1234", QStringLiteral("heartbeat=%1").arg(QLatin1String(number))} << 64
            << "heartbeat must be a number";
    }
    QTest::newRow("port with a blank") << QStringList{"--tcp", "127.0.0.1: 80", "read", "station", "1234"} << 64
                                       << "HOST:PORT";
    // --listen with --wait 1 and nobody dialling in: after the wait the program gives up with 69.
    QTest::newRow("no station dials in")
        << QStringList{"--listen", QString::number(freePort()), "--wait", "1", "-q", "read", "station", "1234"} << 69
        << "no station connected";
}

void TestCli::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The password variable is removed so the "password without terminal" row sees it absent;
    // QProcess gives the child a pipe, not a terminal, so there is nothing to prompt on either.
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("PARKLINK_APN_PASSWORD"));
    const Run run = runCli(args, env);
    QVERIFY(run.finished);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    // A refused run prints nothing on standard output; the error goes to standard error only.
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    // The error has to fit on one line; oneLine replaces a multi-line error with a marker that
    // cannot match.
    QCOMPARE(oneLine(run.err), run.err.trimmed());
    // Every error starts with the program's name prefix and contains the row's fragment.
    QVERIFY2(run.err.startsWith(QStringLiteral("parklink: ")) && run.err.contains(message), qPrintable(run.err));
    // The refused password from the "password on the command line" and "password as a value" rows
    // is never repeated back.
    QVERIFY(!run.err.contains(QStringLiteral("hunter2")));
}

void TestCli::interrupt_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("runningText");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<int>("signal");
    // Station 9999 gives no answer, so the task is still waiting when the signal arrives; a
    // cancelled task exits with 2, while monitor ends normally with 0.
    QTest::newRow("task without an answer")
        << QStringList{"read", "station", "9999"} << "正在读取基站 9999 的参数" << 2 << "操作取消" << SIGINT;
    QTest::newRow("task in answer mode")
        << QStringList{"read", "node", "0F0F0F"} << "(waiting for node 0F0F0F to transmit" << 2 << "操作取消" << SIGINT;
    QTest::newRow("monitor ends normally") << QStringList{"monitor"} << "watching the connection" << 0 << "frames in"
                                           << SIGINT;
    // A dropped ssh session cancels like Ctrl-C, and says so.
    QTest::newRow("hang-up") << QStringList{"read", "station", "9999"} << "正在读取基站 9999 的参数" << 2 << "操作取消"
                             << SIGHUP;
}

void TestCli::interrupt()
{
    QFETCH(QStringList, args);
    QFETCH(QString, runningText);
    QFETCH(int, exitCode);
    QFETCH(QString, finalText);
    QFETCH(int, signal);
    QProcess process;
    QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start(CLI, args);
    QVERIFY(process.waitForStarted());
    QByteArray seen;
    // The task runs once its start text is out.
    QTRY_VERIFY_WITH_TIMEOUT((seen += process.readAllStandardOutput()).contains(runningText.toUtf8()), 30000);
    ::kill(pid_t(process.processId()), signal);
    // 30 s for the program to wind down after the signal.
    const Run run = collect(process, done.wait(30000));
    QVERIFY(run.finished);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    // The final text may have been read before or after the signal, so both parts of the output
    // are searched together.
    QVERIFY2((QString::fromUtf8(seen) + run.out).contains(finalText), qPrintable(QString::fromUtf8(seen) + run.out));
}

// A station takes on a command for a node it never reaches; the task would
// wait for ever, so the host gives up after --timeout and says so.
void TestCli::silentRelayedNodeTimesOut()
{
    // --timeout 2 bounds the wait; the whole standard output must parse as one JSON object, with
    // exit code 1.
    const Run run = runCli({"--json", "--via", "1234", "--timeout", "2", "read", "node", "0B0B0B"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(result.value(QStringLiteral("state")).toString(), QStringLiteral("STATE_TIMEOUT"));
    QCOMPARE(result.value(QStringLiteral("content")).toString(), QStringLiteral("回应超时"));
    QVERIFY(result.value(QStringLiteral("messages")).toArray().contains(QStringLiteral("基站 1234 收到命令")));
}

// An image of one packet goes out as a first packet, so the station asks
// for a second one that does not exist: a failure, reported at once.
void TestCli::imageSmallerThanTheDeviceExpectsFails()
{
    // 100 bytes, under one 128-byte packet; a new file name, so the other images stay as they are.
    const QString tiny = writeFile(QStringLiteral("KT_BASE_F.V_020101_V.bin"), testImage(100, 4));
    const Run run = runCli({"--json", "upgrade", "station", "1234", tiny});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // The last JSON line is the transfer's result; earlier lines belong to steps before it.
    const QJsonObject result = QJsonDocument::fromJson(run.out.trimmed().split(QLatin1Char('\n')).last().toUtf8()).object();
    QCOMPARE(result.value(QStringLiteral("state")).toString(), QStringLiteral("STATE_FAILED"));
    QVERIFY2(result.value(QStringLiteral("content")).toString().contains(QStringLiteral("设备需要更大的固件")), qPrintable(run.out));
}

// -q prints what a command is for: the dump of regs, and for write the
// write's own result with the values written rather than the block read
// before it.
void TestCli::quietKeepsEachCommandsResult()
{
    const Run regs = runCli({"-q", "regs", "station", "1234", "1060", "4"});
    QVERIFY2(regs.exitCode == 0, qPrintable(regs.out + regs.err));
    // A dump line is four uppercase hex bytes separated by spaces, with an optional trailing
    // space; MultilineOption lets ^ and $ match any line of the output.
    const QRegularExpression dump(QStringLiteral("^[0-9A-F]{2}( [0-9A-F]{2}){3} ?$"), QRegularExpression::MultilineOption);
    QVERIFY2(regs.out.contains(dump), qPrintable(regs.out));
    // Relayed: the dump alone, not the station's acknowledgement.
    const Run relayed = runCli({"-q", "--via", "1234", "regs", "node", "0A1B2C", "0", "4"});
    QVERIFY2(relayed.exitCode == 0, qPrintable(relayed.out + relayed.err));
    // Without MultilineOption the pattern must cover the whole output: exactly one dump line and
    // its newline, nothing else.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}( [0-9A-F]{2}){3}\n$")).match(relayed.out).hasMatch(),
             qPrintable(relayed.out));

    const Run write = runCli({"-q", "write", "station", "1234", "heartbeat=120", "serverIp=010.0.0.5"});
    QVERIFY2(write.exitCode == 0, qPrintable(write.out + write.err));
    QVERIFY2(!write.out.contains(QStringLiteral("基站ID：0x1234")), qPrintable(write.out));
    QVERIFY2(write.out.contains(QStringLiteral("写入基站 1234 参数成功")), qPrintable(write.out));
    QVERIFY2(write.out.contains(QStringLiteral("heartbeat=120")) && write.out.contains(QStringLiteral("serverIp=10.0.0.5")),
             qPrintable(write.out));
}

// A firmware transfer's JSON result sums its progress up instead of listing
// every progress token and every relayed acknowledgement; -v keeps standard
// output JSON lines and standard error free of the library's own lines.
void TestCli::upgradeJsonSummarisesProgress()
{
    // --sim is named, so standard error carries no notice and must be empty even with -v.
    const Run run = runCli({"--sim", "--json", "-v", "--via", "1234", "upgrade", "node", "0A1B2C", nodeImage});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    // Exactly two lines; the last one is the transfer itself.
    QCOMPARE(lines.size(), 2);
    const QJsonObject result = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    QCOMPARE(result.value("task").toString(), QStringLiteral("Upgrade2Task"));
    const QJsonArray messages = result.value("messages").toArray();
    // 20 packets with a message each would give far more; fewer than 5 shows progress is summed
    // up, not listed.
    QVERIFY2(messages.size() < 5, qPrintable(lines.last().left(2000)));
    const QJsonObject progress = result.value("progress").toObject();
    // 2500 / 128 is 19 in integer division (2432 bytes), plus one packet for the last 68 bytes:
    // 20.
    QCOMPARE(progress.value("packets").toInt(), 2500 / 128 + 1);
    QCOMPARE(progress.value("total").toInt(), 2500 / 128 + 1);
    QVERIFY(progress.value("resends").isDouble());
    QVERIFY(progress.value("packetsPerSecond").toDouble() > 0);
}

void TestCli::emptyApnPasswordIsRefused()
{
    // The variable is set to an empty value, which must be refused rather than written as an empty
    // password.
    const Run run = runCli({"set-apn", "1234", "--password"},
                           environment({{QStringLiteral("PARKLINK_APN_PASSWORD"), QString()}}));
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains(QStringLiteral("PARKLINK_APN_PASSWORD is empty")), qPrintable(run.err));
}

void TestCli::versionAndOutputErrors()
{
    const Run version = runCli({"--version"});
    QCOMPARE(version.exitCode, 0);
    // PARKLINK_VERSION is a compile-time macro; the output must be exactly the name, the version
    // and a newline.
    QCOMPARE(version.out, QStringLiteral("parklink " PARKLINK_VERSION "\n"));

    // A full disk behind standard output is an error, not a success.
    QProcess process;
    // Every write to /dev/full fails for lack of space, so the help text cannot be written and the
    // program has to notice and fail.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(CLI, {"help"});
    QVERIFY(process.waitForFinished(RUN_LIMIT_MS));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("parklink: cannot write to standard output")), qPrintable(err));
}

// A peer that closes the connection mid-task cancels nothing: the result
// says the link was lost, and the exit status is that of a connection
// failure.
void TestCli::lostLinkIsNoCancellation()
{
    // A server that drops each connection the moment any data arrives, so the link is lost right
    // after the first request.
    QTcpServer hostile;
    QVERIFY(hostile.listen(QHostAddress::LocalHost));
    connect(&hostile, &QTcpServer::newConnection, this, [&hostile]() {
        QTcpSocket *peer = hostile.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer]() { peer->abort(); });
    });
    const QString address = QStringLiteral("127.0.0.1:%1").arg(hostile.serverPort());
    const Run json = runCli({"--json", "--tcp", address, "read", "station", "1234"});
    // 69 is the same exit code as a connection that fails to open.
    QCOMPARE(json.exitCode, 69);
    const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(result.value("state").toString(), QStringLiteral("STATE_LINK_LOST"));
    // The JSON result says why the link went; its text must mention that the peer closed it.
    QVERIFY2(result.value("linkLost").toString().contains(QStringLiteral("closed by the peer")), qPrintable(json.out));
    QVERIFY2(!json.out.contains(QStringLiteral("操作取消")), qPrintable(json.out));

    // The same run in text mode: the connection-lost text must appear and the cancellation text
    // must not.
    const Run text = runCli({"--tcp", address, "read", "station", "1234"});
    QCOMPARE(text.exitCode, 69);
    QVERIFY2(text.out.contains(QStringLiteral("连接断开")) && !text.out.contains(QStringLiteral("操作取消")),
             qPrintable(text.out));
}

// Under --listen, a station that dials in and goes again, while the command
// talks to it, ends the command at once with exit 69.
void TestCli::stationLeavingListenEndsTheCommand()
{
    // The program listens on this port; the socket below plays a station that dials in and leaves
    // at once.
    const quint16 port = freePort();
    QTcpSocket station;
    QTimer dial;
    connect(&dial, &QTimer::timeout, this, [&]() {
        // Dials only when unconnected, so a connection attempt already under way is not restarted
        // every 100 ms.
        if (station.state() == QAbstractSocket::UnconnectedState)
            station.connectToHost(QHostAddress::LocalHost, port);
    });
    connect(&station, &QTcpSocket::connected, this, [&]() {
        dial.stop();
        // The timer is stopped first so the station does not dial again; abort drops the
        // connection without a graceful close.
        station.abort();
    });
    dial.start(100);
    // --wait 30 gives the dialling station time to get in before the program would give up
    // waiting.
    const Run run = runCli({"--listen", QString::number(port), "--wait", "30", "read", "station", "1234"});
    QCOMPARE(run.exitCode, 69);
    QVERIFY2(run.out.contains(QStringLiteral("连接断开")), qPrintable(run.out + run.err));
}

// A serial device that goes away while a command waits for its answer ends
// the command at once with exit 69, not after the resends.
void TestCli::serialPortVanishingEndsTheCommand()
{
    int master = -1;
    int slave = -1;
    QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    // Kept from the command's process, or the adapter would live on there.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const QString port = QString::fromLocal8Bit(ttyname(slave));
    // The master becomes readable as soon as the program has written its first request to the
    // slave.
    QSocketNotifier request(master, QSocketNotifier::Read);
    // The first request has gone out: the adapter is pulled.
    connect(&request, &QSocketNotifier::activated, this, [&]() {
        // Disabled before the descriptor is closed, so the notifier does not fire again on a
        // closed descriptor.
        request.setEnabled(false);
        ::close(slave);
        ::close(master);
        // Marked closed so the cleanup after the run does not close them a second time.
        master = slave = -1;
    });
    const Run run = runCli({"--serial", port, "--wired", "read", "station", "1234"});
    // Cleanup for a run in which the notifier never fired.
    for (int fd : {master, slave}) {
        if (fd >= 0)
            ::close(fd);
    }
    QCOMPARE(run.exitCode, 69);
    QVERIFY2(run.out.contains(QStringLiteral("连接断开")), qPrintable(run.out + run.err));
    // Only the first request went out before the port vanished; the output must report exactly one
    // block sent.
    QVERIFY2(run.out.contains(QStringLiteral("1 block sent")), qPrintable(run.out));
}

// A register dump of the APN block is the same whatever the password: no
// byte of it, and nothing that tells its length, in text or in JSON.
void TestCli::apnPasswordLengthStaysHidden()
{
    // No node reports: a report read together with the station's answer
    // would change the hidden count of that read.
    NetworkSim net(0);
    // Port 0 lets the system choose; every run in the lambda uses the resulting address.
    QVERIFY(net.sim->listenTcp(0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(net.sim->tcpPort());
    // For one password: set it, then collect the exit code and, for three ranges, the -v text dump
    // and the JSON dump; two such lists must be equal whatever the password.
    auto dumpsWith = [&](const QString &password) {
        const Run set = runCli({"--tcp", address, "set-apn", "1234", "--enable", "--name", "cmnet", "--password"},
                               environment({{QStringLiteral("PARKLINK_APN_PASSWORD"), password}}));
        QStringList dumps{QString::number(set.exitCode)};
        // The times of the raw traffic and of the run differ anyway.
        static const QRegularExpression times(QStringLiteral("[0-9:.]{12} |after [0-9.]+ s"));
        // Three ranges: the whole block, a wider one from 150, and six bytes from 190 inside the
        // block.
        for (const QStringList &range : {QStringList{"180", "76"}, QStringList{"150", "100"}, QStringList{"190", "6"}}) {
            const Run text = runCli(QStringList{"-v", "--tcp", address, "regs", "station", "1234"} + range);
            // The JSON dump is the first output line; its seconds field varies between runs and is
            // removed.
            QJsonObject json = jsonLine(runCli(QStringList{"--json", "--tcp", address, "regs", "station", "1234"} + range).out, 0);
            json.remove(QStringLiteral("seconds"));
            // The text dump is copied because QString::remove changes the string it is called on.
            dumps << QString(text.out).remove(times) << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
        }
        return dumps;
    };
    const QStringList longPassword = dumpsWith(QStringLiteral("S3cretPW"));
    // Index 0 is the exit code of set-apn, which must be 0.
    QCOMPARE(longPassword.first(), QStringLiteral("0"));
    // Index 2 is the JSON dump of the whole block; it must carry a null value.
    QVERIFY2(longPassword.at(2).contains(QStringLiteral("\"value\":null")), qPrintable(longPassword.at(2)));
    // An 8-character and a 3-character password must give identical lists.
    QCOMPARE(dumpsWith(QStringLiteral("pw9")), longPassword);
}

// Enter or Ctrl-D alone at the prompt writes no empty password; Ctrl-C
// there cancels and gives the terminal its echo back.
void TestCli::passwordPrompt_data()
{
    // An empty row means the test sends SIGINT instead of typing anything.
    QTest::addColumn<QByteArray>("typed");     // empty: Ctrl-C instead
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("Enter") << QByteArray("\n") << 64 << "no APN password typed";
    // 0x04 is Ctrl-D, the end-of-file character of a terminal in canonical mode.
    QTest::newRow("Ctrl-D") << QByteArray("\x04") << 64 << "no APN password typed";
    QTest::newRow("Ctrl-C") << QByteArray() << 2 << "操作取消";
    QTest::newRow("a password") << QByteArray("pw9\n") << 0 << "写入基站 1234 APN完成";
}

void TestCli::passwordPrompt()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    NetworkSim net;
    QVERIFY(net.sim->listenTcp(0));
    Pty terminal;
    // No pseudo-terminal could be opened, so the test cannot run.
    QVERIFY(terminal.slave >= 0);
    QProcessEnvironment env = environment();
    // Without the variable the program has to prompt on the terminal.
    env.remove(QStringLiteral("PARKLINK_APN_PASSWORD"));
    QProcess process;
    process.setProcessEnvironment(env);
    // Standard input is the slave, so the program sees a terminal and may prompt on it.
    process.setStandardInputFile(terminal.path);
    QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start(CLI, {"--tcp", QStringLiteral("127.0.0.1:%1").arg(net.sim->tcpPort()), "set-apn", "1234", "--password"});
    QByteArray err;
    // The prompt goes to standard error; what was read while waiting is kept and searched for the
    // message later.
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("APN password: "), 30000);
    // Waits for echo to go off, which shows the program is now reading the password, before
    // anything is typed.
    QTRY_VERIFY_WITH_TIMEOUT(!terminal.echoes(), 30000);
    if (typed.isEmpty())
        ::kill(pid_t(process.processId()), SIGINT);
    else
        QCOMPARE(::write(terminal.master, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
    const Run run = collect(process, done.wait(RUN_LIMIT_MS));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    // The message may be in standard output, in the standard error read while waiting, or in what
    // came later.
    QVERIFY2((run.out + QString::fromUtf8(err) + run.err).contains(message), qPrintable(run.out + run.err));
    // Echo must be back on after every outcome, Ctrl-C included.
    QVERIFY(terminal.echoes());
    const QByteArray block = net.sim->registers(DEVICE_STATION, QStringLiteral("1234")).mid(180, 76);
    // Byte 15 of the block must be nonzero exactly in the row that exits with 0, and zero in every
    // other row.
    QCOMPARE(block.at(15) != 0, exitCode == 0);
}

// A reader that goes away (| head -1) kills no command mid-way, whatever
// the link: the command ends as it would, and the exit status tells that
// not everything was shown.
void TestCli::closedPipeNeverKillsACommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("upgrade") << QStringList{"upgrade", "dtu", "112233", dtuImage};
    QTest::newRow("write") << QStringList{"write", "station", "1234", "heartbeat=555"};
}

void TestCli::closedPipeNeverKillsACommand()
{
    QFETCH(QStringList, args);
    // A wired simulator on its own pseudo-terminal, reached by the program through --serial.
    SimConfig config = simFixtureConfig();
    config.wired = true;
    Simulator sim(config);
    QVERIFY(sim.openPty());
    QProcess shell;
    QSignalSpy done(&shell, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    // bash runs the program piped into head -1, which exits after one line and closes the pipe; $0
    // is "pipe", "$@" the program and its arguments, and PIPESTATUS[0] makes the program's exit
    // code the shell's, not head's.
    shell.start(QStringLiteral("bash"), QStringList{"-c", "\"$@\" | head -1 >/dev/null; exit ${PIPESTATUS[0]}", "pipe", CLI,
                                                    "--serial", sim.ptyPath(), "--wired"} + args);
    const Run run = collect(shell, done.wait(RUN_LIMIT_MS));
    // Every row expects exit code 74 and the write error on standard error.
    QCOMPARE(run.exitCode, 74);
    QVERIFY2(run.err.contains(QStringLiteral("cannot write to standard output")), qPrintable(run.err));
    // The command still did its work: the DTU holds the whole image, or heartbeat 555, which is
    // 0x022B, is in the registers.
    if (args.first() == QLatin1String("upgrade"))
        QCOMPARE(sim.firmware(DEVICE_DTU, QStringLiteral("112233")), testImage(1000, 3));
    else
        QCOMPARE(sim.registers(DEVICE_STATION, QStringLiteral("1234")).mid(60, 2).toHex(), QByteArray("022b"));
}

// A command that may have reached the device before it was interrupted
// says so, in its text, its JSON state and its exit status; a read stays
// cancelled or lost (see interrupt and lostLinkIsNoCancellation).
void TestCli::interruptedAfterTheCommandWentOut()
{
    {
        SimConfig config = simFixtureConfig();
        // Answers are delayed 3 s so the interrupt can land after the station has applied the
        // write and before its answer arrives.
        config.delayMs = 3000;
        Simulator slow(config);
        QVERIFY(slow.listenTcp(0));
        QProcess process;
        QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        process.start(CLI, {"--json", "--tcp", QStringLiteral("127.0.0.1:%1").arg(slow.tcpPort()), "write", "station",
                            "1234", "heartbeat=555"});
        // The station has taken the write; its answer is on the way.
        QTRY_VERIFY_WITH_TIMEOUT(slow.registers(DEVICE_STATION, QStringLiteral("1234")).mid(60, 2).toHex() == "022b", 60000);
        ::kill(pid_t(process.processId()), SIGINT);
        // Exit code 3 marks a command that may have reached the device.
        const Run run = collect(process, done.wait(RUN_LIMIT_MS));
        QCOMPARE(run.exitCode, 3);
        const QJsonObject write = jsonLine(run.out, 1);
        QCOMPARE(write.value("task").toString(), QStringLiteral("WriteTask"));
        QCOMPARE(write.value("state").toString(), QStringLiteral("STATE_MAYBE_APPLIED"));
        QVERIFY2(write.value("content").toString().contains(QStringLiteral("设备可能已经执行")), qPrintable(run.out));
    }
    // The peer goes the moment the restart reaches it.
    QTcpServer hostile;
    // The same dropping server as in lostLinkIsNoCancellation; it aborts on the restart request.
    QVERIFY(hostile.listen(QHostAddress::LocalHost));
    connect(&hostile, &QTcpServer::newConnection, this, [&hostile]() {
        QTcpSocket *peer = hostile.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer]() { peer->abort(); });
    });
    const Run run = runCli({"--tcp", QStringLiteral("127.0.0.1:%1").arg(hostile.serverPort()), "restart", "station", "1234"});
    // A lost link after a restart went out gives 3, not the 69 of a lost read, and says the device
    // may have acted.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.out.contains(QStringLiteral("连接断开")) && run.out.contains(QStringLiteral("设备可能已经执行")),
             qPrintable(run.out));
}

// --json output stays JSON when Ctrl-C comes before a station dialled in.
void TestCli::cancelBeforeTheLinkIsUpIsJson()
{
    // The program listens on this port; no station ever dials in.
    const quint16 port = freePort();
    QProcess process;
    QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start(CLI, {"--json", "--listen", QString::number(port), "read", "station", "1234"});
    // Listening: the port is taken.
    QTRY_VERIFY_WITH_TIMEOUT(!QTcpServer().listen(QHostAddress::Any, port), 30000);
    ::kill(pid_t(process.processId()), SIGINT);
    const Run run = collect(process, done.wait(30000));
    // Exit code 2 for a cancellation; the whole of standard output must still be one valid JSON
    // object.
    QCOMPARE(run.exitCode, 2);
    QJsonParseError error{};
    const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
    QCOMPARE(result.value("state").toString(), QStringLiteral("STATE_CANCELLED"));
    QCOMPARE(result.value("content").toString(), QStringLiteral("操作取消"));
}

// Nothing listens on the UDP port: said at once, not after a node's 999 s.
void TestCli::udpClosedPortIsReportedAtOnce()
{
    // --timeout 30 is far longer than the test should take, so a quick exit shows the closed port
    // was reported at once.
    const Run run = runCli({"--json", "--timeout", "30", "--udp", QStringLiteral("127.0.0.1:%1").arg(closedUdpPort()),
                            "read", "node", "0D0E0F"});
    QCOMPARE(run.exitCode, 69);
    const QJsonObject result = jsonLine(run.out, 0);
    QCOMPARE(result.value("state").toString(), QStringLiteral("STATE_LINK_LOST"));
    // The reason given must be that the port was unreachable.
    QVERIFY2(result.value("linkLost").toString().contains(QStringLiteral("port unreachable")), qPrintable(run.out));
}

// Why a serial port does not open: absent, busy or not permitted, and
// what to do about permission.
void TestCli::serialOpenErrorsNameTheCause_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    // Each row names a cause and a fragment its error must contain.
    QTest::newRow("absent") << "absent" << "/dev/ttyparklink-absent: absent";
    QTest::newRow("busy") << "busy" << "busy: another program has it open";
    QTest::newRow("not permitted") << "permission" << "dialout";
}

void TestCli::serialOpenErrorsNameTheCause()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    Pty port;
    QVERIFY(port.slave >= 0);
    // Constructed for every row but opened only for "busy", so the child finds the port already
    // taken by this process.
    QSerialPort holder(port.path);
    Run run;
    if (cause == QLatin1String("absent")) {
        run = runCli({"--serial", "/dev/ttyparklink-absent", "read", "station", "1234"});
    } else if (cause == QLatin1String("busy")) {
        QVERIFY(holder.open(QIODevice::ReadWrite));
        run = runCli({"--serial", port.path, "read", "station", "1234"});
    } else {
        if (!canRunAsNobody())
            QSKIP("needs root and setpriv to run as another user");
        // Mode 0600 leaves the slave to its owner alone, so the user nobody cannot open it.
        QVERIFY(::fchmod(port.slave, 0600) == 0);
        run = runAsNobody({"--serial", port.path, "read", "station", "1234"});
    }
    QCOMPARE(run.exitCode, 69);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

// A port the user may not open is not free for them.
void TestCli::portsListsOnlyPortsTheUserMayOpen()
{
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run as another user");
    // The ports listed for root; with none, there is nothing to compare and the test skips.
    const QStringList asRoot = jsonLine(runCli({"--json", "ports"}).out, 0).value("ports").toVariant().toStringList();
    if (asRoot.isEmpty())
        QSKIP("no serial port on this machine");
    const Run run = runAsNobody({"--json", "ports"});
    QCOMPARE(run.exitCode, 0);
    // Every port shown to nobody must be readable and writable by others, or owned by user 65534.
    for (const QString &name : jsonLine(run.out, 0).value("ports").toVariant().toStringList()) {
        struct stat info {};
        // Port names are listed without their directory and looked up under /dev.
        QVERIFY(::stat(QFile::encodeName(QStringLiteral("/dev/") + name).constData(), &info) == 0);
        QVERIFY2((info.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH) || info.st_uid == 65534, qPrintable(name));
    }
}

// Escape sequences only reach a terminal that understands them.
void TestCli::dumbTerminalGetsNoEscapes_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("escapes");
    // Only a known terminal type gets escape sequences; "dumb" and no TERM at all get none.
    QTest::newRow("xterm") << "xterm" << true;
    QTest::newRow("dumb") << "dumb" << false;
    QTest::newRow("unset") << "" << false;
}

void TestCli::dumbTerminalGetsNoEscapes()
{
    QFETCH(QString, term);
    QFETCH(bool, escapes);
    Pty terminal;
    QVERIFY(terminal.slave >= 0);
    QProcessEnvironment env = environment({{QStringLiteral("TERM"), term}});
    // For the unset row the variable is removed, not left set to an empty string.
    if (term.isEmpty())
        env.remove(QStringLiteral("TERM"));
    QProcess process;
    process.setProcessEnvironment(env);
    // Standard output is the slave, so the program writes to a terminal.
    process.setStandardOutputFile(terminal.path);
    QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QByteArray shown;
    // The master is drained while the program runs, so its output does not pile up in the
    // terminal's buffer and block the child.
    QSocketNotifier output(terminal.master, QSocketNotifier::Read);
    connect(&output, &QSocketNotifier::activated, this, [&]() { shown += terminal.readAvailable(); });
    process.start(CLI, {"--sim", "upgrade", "dtu", "112233", dtuImage});
    const Run run = collect(process, done.wait(RUN_LIMIT_MS));
    // Whatever arrived after the last notification is read once the program has ended.
    shown += terminal.readAvailable();
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(shown.contains("8/8 packets"), shown.constData());
    // 0x1b starts every escape sequence; it must appear exactly when the row expects escapes.
    QCOMPARE(shown.contains('\x1b'), escapes);
}

// File names in the locale's own character set (GBK bytes under a GB18030
// locale) are found, and the texts come out in it; under UTF-8 such a name
// is refused as what it is, not as a file that is missing.
void TestCli::nonUtf8FileNames()
{
    QTemporaryDir locales;
    QProcess localedef;
    // Builds a GB18030 locale into a temporary directory, which LOCPATH points to later; without
    // localedef or zh_CN sources the test skips.
    localedef.start(QStringLiteral("localedef"), {"-i", "zh_CN", "-f", "GB18030", locales.filePath("zh_CN.GB18030")});
    if (!localedef.waitForFinished(RUN_LIMIT_MS) || localedef.exitCode() != 0)
        QSKIP("cannot build a GB18030 locale here");
    const QByteArray gbkName = QByteArray("fw\xb9\xcc\xbc\xfe.bin");   // "fw固件.bin" in GBK
    // Created from the bytes: no QString could hold the name in this locale.
    const QByteArray path = QFile::encodeName(files.path()) + '/' + gbkName;
    // Opened with the raw bytes as its name, since a QString could not carry them here.
    const int image = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(image >= 0);
    // Nor can the temporary directory's clean-up name it.
    const std::unique_ptr<const char, void (*)(const char *)> removal(path.constData(), [](const char *name) {
        ::unlink(name);
    });
    // The same bytes as dtu.bin, so a successful upgrade shows the same success text.
    const QByteArray bytes = testImage(1000, 3);
    QCOMPARE(::write(image, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(image);
    // The file argument as a shell word, so that its bytes reach the program unchanged.
    const QString gbkWord = QStringLiteral("\"$(printf 'fw\\271\\314\\274\\376.bin')\"");
    // Runs the program through sh with the given locale, the private locale directory and the
    // temporary directory as working directory; "$0" is the program. Returns the exit code and
    // both streams as raw bytes.
    auto runIn = [&](const QString &locale, const QString &fileWord) {
        QProcessEnvironment env = environment({{QStringLiteral("LOCPATH"), locales.path()},
                                               {QStringLiteral("LC_ALL"), locale}});
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(files.path());
        // The file word is put into the script unquoted, so a $(printf ...) word yields the raw
        // bytes of the name.
        shell.start(QStringLiteral("sh"), {"-c", "exec \"$0\" --sim upgrade dtu 112233 " + fileWord, CLI});
        shell.waitForFinished(RUN_LIMIT_MS);
        return std::make_pair(shell.exitCode(), shell.readAllStandardOutput() + shell.readAllStandardError());
    };
    const QString success = QStringLiteral("向透传模块 112233 传输功能固件成功");
    const auto gb18030 = runIn(QStringLiteral("zh_CN.GB18030"), gbkWord);
    // The output is decoded as GB18030 because the program writes in the locale's character set.
    const QString shown = QtCompat::decodeText("GB18030", gb18030.second);
    // QtCompat::fileNamesFollowLocale chooses which outcome is expected under the GB18030 locale.
    if (QtCompat::fileNamesFollowLocale) {
        QVERIFY2(gb18030.first == 0, qPrintable(shown));
        QVERIFY2(shown.contains(success), qPrintable(shown));
    } else {
        // Qt 6 names files in UTF-8 whatever the locale: the name is
        // refused as such, and the texts still come out in GB18030.
        QCOMPARE(gb18030.first, 64);
        QVERIFY2(shown.contains(QStringLiteral("locale's character set (UTF-8)")), qPrintable(shown));
        // An ASCII name still works under GB18030; dtu.bin was written into the temporary
        // directory by initTestCase.
        const auto asciiName = runIn(QStringLiteral("zh_CN.GB18030"), QStringLiteral("dtu.bin"));
        const QString asciiShown = QtCompat::decodeText("GB18030", asciiName.second);
        QVERIFY2(asciiName.first == 0, qPrintable(asciiShown));
        QVERIFY2(asciiShown.contains(success), qPrintable(asciiShown));
    }
    // Under UTF-8 the GBK bytes are no valid UTF-8 name, so the program must refuse them with 64
    // and mention the locale's character set.
    const auto utf8 = runIn(QStringLiteral("C.UTF-8"), gbkWord);
    QCOMPARE(utf8.first, 64);
    QVERIFY2(utf8.second.contains("locale's character set"), utf8.second.constData());
}

void TestCli::decodeShowsTheLibraryTexts_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("parser");        // the library's parser that reads the frame
    QTest::addColumn<int>("parserHead");    // under the header that parser looks for
    const int station = DEVICE_STATION;
    const int node = DEVICE_NODE;
    const int dtu = DEVICE_DTU;
    // Each row: the frame as spaced hex, the device type whose parser and analysis produce the
    // expected texts, and the header byte that parser looks for.
    QTest::newRow("read request to a node") << "AA AA 0A 1B 2C F2 05 BE 00 00 00 00 74" << station << 0xAA;
    QTest::newRow("read request to a station") << "AB AB 00 12 34 52 00 05 05 00 00 00 00 74" << station << 0xAA;
    QTest::newRow("read request to a DTU") << "AD AD 0A 1B 2C D2 00 05 F4 00 00 00 00 1E" << dtu << 0xAC;
    QTest::newRow("relayed read") << "AB AB 00 12 34 68 00 0C 42 00 0A 1B 2C F2 05 BE 00 00 00 00 74" << station << 0xAA;
    QTest::newRow("heartbeat answer") << "AB AB 00 12 34 12 00 01 30 05" << station << 0xAA;
    QTest::newRow("time answer") << "AB AB 00 12 34 11 00 08 11 05 1A 0C 04 10 09 02 22" << station << 0xAA;
    QTest::newRow("node list read pair")
        << "AB AB 00 12 34 53 00 08 7D 00 03 00 00 03 00 00 00 AB AB 00 12 34 52 00 05 66 00 03 00 00 14" << station
        << 0xAA;
    QTest::newRow("network sleep") << "AB AB 00 12 34 53 00 07 5B 00 02 04 00 02 01 2C" << station << 0xAA;
    QTest::newRow("frequency scan") << "AB AB 00 12 34 53 00 06 70 00 02 01 00 01 01" << station << 0xAA;
    // Frames from the devices: a station heartbeat and a node heartbeat.
    QTest::newRow("station heartbeat")
        << "AA AA 00 12 34 12 00 0A 2B 05 24 1A 3C 18 03 05 09 07 02" << station << 0xAA;
    QTest::newRow("node heartbeat") << "AB AB 0D 0E 0F A2 0B 01 01 24 00 FF 00 00 70 FF C0 01 30" << node << 0xAB;
}

void TestCli::decodeShowsTheLibraryTexts()
{
    QFETCH(QString, hex);
    QFETCH(int, parser);
    QFETCH(int, parserHead);
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // Swapping both header bytes of each frame keeps its check byte valid.
    QByteArray asRead = bytes;
    for (int at = 0; at + 1 < asRead.size(); ++at) {
        if (asRead.at(at) == bytes.at(0) && asRead.at(at + 1) == bytes.at(0))
            asRead[at] = asRead[at + 1] = char(parserHead);
    }
    // The library parses the converted bytes; at least one frame must come out, or the row checks
    // nothing.
    const QList<FrameStruct> frames = ProtocolParser(DeviceType(parser)).Parse(asRead);
    QVERIFY(!frames.isEmpty());
    // The program gets the unconverted hex, one byte per argument.
    const Run run = runCli(QStringList{"decode"} + hex.split(QLatin1Char(' ')));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    Station stationDevice;
    Node nodeDevice;
    Dtu dtuDevice;
    for (const FrameStruct &frame : frames) {
        // Expected texts come from the analysis of the same device type the parser was built for.
        const FrameAnalysis analysis = parser == DEVICE_STATION ? stationDevice.analysisFrame(frame)
            : parser == DEVICE_NODE                             ? nodeDevice.analysisFrame(frame)
                                                                : dtuDevice.analysisFrame(frame);
        // The detail text must appear for each frame; the summary only when it is not empty.
        QVERIFY2(run.out.contains(analysis.detail), qPrintable(run.out));
        if (!analysis.summary.isEmpty())
            QVERIFY2(run.out.contains(analysis.summary), qPrintable(run.out));
    }
}

void TestCli::helpForEveryCommand()
{
    const Run general = runCli({"--help"});
    QCOMPARE(general.exitCode, 0);
    const QStringList commands = {"scan", "read", "write", "state", "restart", "change-id", "regs", "set-regs",
                                  "upgrade", "notify-upgrade", "nodes", "add-node", "delete-node", "clear-state",
                                  "apn", "set-apn", "net-sleep", "scan-frequency", "sleep", "wakeup",
                                  "correct-park", "monitor", "decode", "ports", "demo"};
    for (const QString &command : commands) {
        // Each command must be listed in the general help as a line starting with two spaces and
        // its name.
        QVERIFY2(general.out.contains(QStringLiteral("\n  %1 ").arg(command)), qPrintable(command));
        const Run own = runCli({command, "--help"});
        QCOMPARE(own.exitCode, 0);
        // Each command's own help must exit 0 and hold an Examples section starting with a full
        // command line.
        QVERIFY2(own.out.contains(QStringLiteral("Examples:\n  parklink ")), qPrintable(own.out));
    }
    // Each summary stands in its column, apart from its usage, or on the
    // next line when the usage is too wide.
    const QString column(32, QLatin1Char(' '));
    // The rows between "Commands:\n" and the next blank line.
    const QStringList rows = general.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        const QString &row = rows.at(i);
        // A summary stands in its column when index 31 is a space and index 32 is not, i.e. it
        // starts exactly at column 32.
        const bool inColumn = row.size() > column.size() && row.at(column.size() - 1) == QLatin1Char(' ') && row.at(column.size()) != QLatin1Char(' ');
        // A usage too wide for the column is accepted when the next row starts with 32 spaces and
        // so carries the summary.
        const bool wrapped = i + 1 < rows.size() && rows.at(i + 1).startsWith(column);
        // A row starting with 32 spaces is itself such a carried summary.
        QVERIFY2(row.startsWith(column) || inColumn || wrapped, qPrintable(row));
    }
}

// QTEST_GUILESS_MAIN gives a QCoreApplication, whose event loop the spy waits and QTRY macros
// turn.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
