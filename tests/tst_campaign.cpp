// Campaigns as a technician runs them: parklink as a child process working
// a site of simulated stations that dial in, with nodes behind them, some
// of them silent on purpose; interrupted, paused, resumed and retried.

#include <QtTest>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "campaignaction.h"
#include "campaignreport.h"
#include "campaignstore.h"
#include "freeport.h"
#include "simulator.h"
#include "sitedatabase.h"
#include "core/task/basetask.h"

namespace {

// The built command-line program, run as a child process by every test that starts a campaign.
const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
// The upper limit for one CLI run and for waiting on upgrades; past it, Cli::finish kills the
// process.
constexpr int RUN_LIMIT_MS = 120000;
// The tests expect a node upgraded with this file to report version 010203 afterwards.
const char IMAGE_NAME[] = "KT_NODE_F.V_010203_V.bin";
// Site and init take a node's station from its first four characters, so every station id here has
// four.
const QStringList STATIONS = {QStringLiteral("1234"), QStringLiteral("2345"), QStringLiteral("3456")};
constexpr int NODES_PER_STATION = 3;

// The station id plus a two-digit index counted from 1. For example, station 1234 with index 0
// gives 123401.
QString nodeId(const QString &station, int index)
{
    return QStringLiteral("%1%2").arg(station).arg(index + 1, 2, 10, QLatin1Char('0'));
}

// Gives nine nodes in station order: three for 1234, then for 2345, then for 3456.
QStringList allNodes()
{
    QStringList nodes;
    for (const QString &station : STATIONS) {
        for (int i = 0; i < NODES_PER_STATION; ++i)
            nodes << nodeId(station, i);
    }
    return nodes;
}

// The site's stations dialling in to `port`, every node behind its
// station; the nodes in `silent` answer nothing. With no port, the stations
// given wait on a TCP port of their own. It counts, per node, the firmware
// images it received in full.
struct Site {
    Site(quint16 port, const QStringList &silent = {}, const QStringList &stations = STATIONS)
    {
        SimConfig config;
        QString error;
        for (const QString &station : stations)
            config.addDevice(DEVICE_STATION, station, &error);
        // Nodes whose station is not in stations are skipped, so a Site for one station simulates
        // only that station's three nodes.
        for (const QString &node : allNodes()) {
            if (!stations.contains(node.left(4)))
                continue;
            config.addDevice(DEVICE_NODE, node + QLatin1Char('@') + node.left(4), &error);
            // The silent flag is set on the device just added.
            config.devices.last().silent = silent.contains(node);
        }
        // Port 0 makes the simulator listen on a port of its own, read back through listening().
        // Any other port makes the stations dial the CLI's --listen port.
        if (port == 0)
            config.tcpListenPort = 0;
        else
            config.tcpConnect = QStringLiteral("127.0.0.1:%1").arg(port);
        config.nodeHeartbeatMs = 0;
        config.reportPeriodMs = 0;
        config.upgradeRetryMs = 200;
        config.reconnectMs = 200;
        config.seed = 3;
        sim = std::make_unique<Simulator>(config);
        // The connection has no context object, so it lasts as long as sim, which the Site owns.
        QObject::connect(sim.get(), &Simulator::logLine, [this](const QString &line) {
            // The second blank-separated word of the log line is counted as the node id; the tests
            // require exactly 1 for each upgraded node.
            if (line.contains(QStringLiteral("has received a firmware image")))
                ++received[line.section(QLatin1Char(' '), 1, 1)];
        });
        sim->start();
    }
    QString listening() const { return QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort()); }

    std::unique_ptr<Simulator> sim;
    QHash<QString, int> received;
};

struct Run {
    // -1 stands for a crash or a kill, as in finish.
    int exitCode = -1;
    QString out;
    QString err;
};

class Cli
{
public:
    void start(const QStringList &args)
    {
        process.start(CLI, args);
        // A failed QVERIFY here records the failure and returns only from start; the caller goes
        // on to finish.
        QVERIFY(process.waitForStarted());
    }
    Run finish()
    {
        if (process.state() != QProcess::NotRunning) {
            // QSignalSpy::wait runs the event loop. The Site's simulator lives in this thread and
            // needs the loop to answer while the CLI works.
            QSignalSpy done(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
            if (!done.wait(RUN_LIMIT_MS))
                process.kill();
        }
        // Called again after a kill, so the process is reaped before its exit status and output
        // are read.
        process.waitForFinished();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    void kill9()
    {
        // kill sends SIGKILL, so the CLI cannot update its campaign record; the test then checks
        // that the record still says running.
        process.kill();
        process.waitForFinished();
    }

private:
    QProcess process;
};

Run runCli(const QStringList &args)
{
    Cli cli;
    cli.start(args);
    return cli.finish();
}

} // namespace

class TestCampaign : public QObject
{
    Q_OBJECT

private slots:
    // Registered so that QSignalSpy can record the ExitStatus argument of QProcess::finished.
    void initTestCase() { qRegisterMetaType<QProcess::ExitStatus>(); }
    void init();
    void thresholdStopsAndRetryWorksTheFailedOnly();
    void interruptedCampaignUpgradesEveryNodeOnce();
    void reportTablesEscapeWhatTheyShow_data();
    void reportTablesEscapeWhatTheyShow();
    void createRefuses_data();
    void createRefuses();
    void readBackDecidesDone_data();
    void readBackDecidesDone();
    void imageInAFolderWithBlanks();
    void severalTcpStationsSideBySide();

private:
    QStringList connectionArgs() const
    {
        // The CLI listens on port, the same port a Site built with it dials.
        return {QStringLiteral("--db"), db, QStringLiteral("--name"), QStringLiteral("fw"), QStringLiteral("--listen"),
                QString::number(port), QStringLiteral("--wait"), QStringLiteral("30"), QStringLiteral("--timeout"),
                QStringLiteral("3")};
    }
    void create(int firstWave, int maxFailures);
    QList<CampaignDevice> devices();
    CampaignRecord campaign();

    std::unique_ptr<QTemporaryDir> dir;
    QString db;
    QString image;
    quint16 port = 0;
};

void TestCampaign::init()
{
    // A fresh directory for each test function, so the database, the image and any campaign never
    // carry over.
    dir = std::make_unique<QTemporaryDir>();
    db = dir->filePath(QStringLiteral("site.sqlite"));
    image = dir->filePath(QLatin1String(IMAGE_NAME));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Large enough that a node's transfer outlasts the time a pause from
    // another process takes to be noticed.
    file.write(QByteArray(6000, '\x5A'));
    file.close();
    SiteDatabase site;
    QVERIFY(site.open(db));
    // Every node is recorded as seen with version 010245, which the kind=node selection then
    // finds.
    for (const QString &node : allNodes()) {
        DeviceSighting sighting;
        sighting.kind = DEVICE_NODE;
        sighting.id = node;
        sighting.station = node.left(4);
        sighting.appVersion = QStringLiteral("010245");
        sighting.time = QDateTime::currentDateTimeUtc();
        QVERIFY(site.recordSighting(sighting));
    }
    // freePort gives 0 when it finds no port; a Site given 0 would listen instead of dialling.
    port = freePort();
}

void TestCampaign::create(int firstWave, int maxFailures)
{
    // Every test that calls this uses the campaign name fw, which campaign() and devices() look
    // up.
    const Run run = runCli({QStringLiteral("campaign"), QStringLiteral("create"), QStringLiteral("--db"), db,
                            QStringLiteral("--name"), QStringLiteral("fw"), QStringLiteral("--action"),
                            QStringLiteral("upgrade ") + image, QStringLiteral("--select"), QStringLiteral("kind=node"),
                            QStringLiteral("--first-wave"), QString::number(firstWave),
                            QStringLiteral("--max-failures"), QString::number(maxFailures)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
}

QList<CampaignDevice> TestCampaign::devices()
{
    SiteDatabase site;
    if (!site.open(db))
        return {};
    // Each call opens the database anew, so it sees what a CLI process has written since.
    CampaignStore store(site.connection());
    return store.devices(campaign().id);
}

CampaignRecord TestCampaign::campaign()
{
    SiteDatabase site;
    CampaignRecord record;
    // If the database does not open or the name is unknown, record stays default-built.
    if (site.open(db))
        CampaignStore(site.connection()).find(QStringLiteral("fw"), &record);
    return record;
}

// Two silent nodes (the first of two stations) in the first wave are more
// failures than allowed: the second wave never starts; while they keep
// their tasks waiting they are named as still at work. Retrying the failed
// ones touches nothing else.
void TestCampaign::thresholdStopsAndRetryWorksTheFailedOnly()
{
    // Nodes 123401 and 234501, the first behind each of two stations.
    const QStringList silent = {nodeId(QStringLiteral("1234"), 0), nodeId(QStringLiteral("2345"), 0)};
    Site site(port, silent);
    // A first wave of four devices with at most one failure allowed.
    create(4, 1);
    const Run run = runCli(QStringList{QStringLiteral("campaign"), QStringLiteral("start")} + connectionArgs());
    // Exit code 1 here, with the campaign stopped by the failure limit.
    QCOMPARE(run.exitCode, 1);
    for (const QString &node : silent) {
        QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("still at work: .*node %1 via %2 \\(\\d+ s\\)")
                                                         .arg(node, node.left(4)))),
                 qPrintable(run.out));
    }
    const CampaignRecord stopped = campaign();
    QCOMPARE(stopped.state, QStringLiteral("stopped"));
    QVERIFY2(stopped.stopReason.contains(QStringLiteral("more than the limit of 1")), qPrintable(stopped.stopReason));
    // The devices of the first wave still waiting when the limit was
    // passed were left alone, like the whole second wave.
    QHash<QString, CampaignDevice> byId;
    QSet<QString> firstWaveStations;
    int done = 0;
    // Sorts every device into failed, done or untouched pending, and remembers each device's
    // record for comparison after the retry.
    for (const CampaignDevice &device : devices()) {
        byId.insert(device.id, device);
        if (device.wave == 1)
            firstWaveStations << device.station;
        if (silent.contains(device.id)) {
            QCOMPARE(device.state, QStringLiteral("failed"));
        } else if (device.state == QLatin1String("done")) {
            QCOMPARE(device.wave, 1);
            QCOMPARE(site.received.value(device.id), 1);
            ++done;
        } else {
            QCOMPARE(device.state, QStringLiteral("pending"));
            QCOMPARE(device.attempts, 0);
        }
    }
    // Every node that received an image is a done device, each with exactly one image, and the
    // silent ones received none.
    QCOMPARE(site.received.size(), done);
    // The first wave takes the stations in turn, so it tries them all.
    QCOMPARE(firstWaveStations.size(), STATIONS.size());

    const Run retry = runCli(QStringList{QStringLiteral("campaign"), QStringLiteral("retry"), QStringLiteral("--failed")}
                             + connectionArgs());
    // The silent nodes stay silent, so the retry also ends with exit code 1.
    QCOMPARE(retry.exitCode, 1);
    QCOMPARE(site.received.size(), done);
    for (const CampaignDevice &device : devices()) {
        const CampaignDevice before = byId.value(device.id);
        QCOMPARE(device.state, before.state);
        // Only the two silent nodes get one more attempt and fail again; every other device keeps
        // its state and attempt count.
        QCOMPARE(device.attempts, before.attempts + (silent.contains(device.id) ? 1 : 0));
    }
}

// A second run of a running campaign is refused; a pause asked from
// another shell, then kill -9 in the middle, then resume: every node ends with the new firmware, each having received it
// exactly once, and no device is left unverified.
void TestCampaign::interruptedCampaignUpgradesEveryNodeOnce()
{
    Site site(port);
    // Waves of two devices and no failures allowed.
    create(2, 0);
    // Total of full images across all nodes, taken from the Site's count.
    auto upgraded = [&site]() {
        int count = 0;
        for (int times : qAsConst(site.received))
            count += times;
        return count;
    };
    Cli first;
    first.start(QStringList{QStringLiteral("campaign"), QStringLiteral("start")} + connectionArgs());
    // QTRY runs the event loop, so the simulator in this thread keeps serving the first CLI while
    // the test waits.
    QTRY_VERIFY_WITH_TIMEOUT(upgraded() >= 1, RUN_LIMIT_MS);
    const Run twice = runCli(QStringList{QStringLiteral("campaign"), QStringLiteral("resume")} + connectionArgs());
    // Exit code 64 refuses a second process on a running campaign, and stderr names the process
    // that holds it.
    QCOMPARE(twice.exitCode, 64);
    QVERIFY2(twice.err.contains(QStringLiteral("is being run by process")), qPrintable(twice.err));
    const Run pause = runCli({QStringLiteral("campaign"), QStringLiteral("pause"), QStringLiteral("--db"), db,
                              QStringLiteral("--name"), QStringLiteral("fw")});
    QVERIFY2(pause.exitCode == 0, qPrintable(pause.out + pause.err));
    // The first run notices the pause and ends with exit code 2.
    const Run paused = first.finish();
    QVERIFY2(paused.exitCode == 2, qPrintable(paused.out + paused.err));
    QCOMPARE(campaign().state, QStringLiteral("paused"));
    // The pause came before all nine nodes were upgraded.
    QVERIFY(upgraded() < allNodes().size());

    Cli second;
    second.start(QStringList{QStringLiteral("campaign"), QStringLiteral("resume")} + connectionArgs());
    const int before = upgraded();
    QTRY_VERIFY_WITH_TIMEOUT(upgraded() >= before + 1, RUN_LIMIT_MS);
    // Killed after at least one more upgrade, so the record still says running with work half
    // done.
    second.kill9();
    QCOMPARE(campaign().state, QStringLiteral("running"));

    // This resume takes over the campaign left running; since each node ends with exactly one
    // image, no node finished before the kill was sent the image again.
    const Run last = runCli(QStringList{QStringLiteral("campaign"), QStringLiteral("resume")} + connectionArgs());
    QVERIFY2(last.exitCode == 0, qPrintable(last.out + last.err));
    QCOMPARE(campaign().state, QStringLiteral("done"));
    for (const QString &node : allNodes())
        QVERIFY2(site.received.value(node) == 1, qPrintable(QStringLiteral("%1 received %2 images").arg(node).arg(site.received.value(node))));
    for (const CampaignDevice &device : devices()) {
        // Each device is done and reads back the image's version 010203.
        QCOMPARE(device.state, QStringLiteral("done"));
        QCOMPARE(device.versionAfter, QStringLiteral("010203"));
    }
}

void TestCampaign::reportTablesEscapeWhatTheyShow_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected");
    // Markdown escapes the pipe in the name and the reason as \| but leaves < and the double quote
    // as they are. The failed device's empty after-version leaves a blank cell.
    QTest::newRow("md") << "md"
                        << QStringList{"# Campaign a\\|b", "- Result: 1 done, 1 failed, 0 pending, 0 running", "## Wave 1",
                                       "| node | 0A1B2C | 1234 | 010245 | 010203 | done | 1 |",
                                       "| node | 0A1B2D | 1234 | 010245 |  | failed | 2 | no answer, \\| twice <b>\" |"};
    // CSV ends rows with CRLF, keeps the pipe, and doubles the quote inside a field that is quoted
    // for its comma and quote.
    QTest::newRow("csv") << "csv"
                         << QStringList{"wave,kind,id,station,before,after,state,attempts,reason,started,ended\r\n",
                                        "1,node,0A1B2D,1234,010245,,failed,2,\"no answer, | twice <b>\"\"\",,\r\n"};
    // HTML keeps the pipe and writes <, > and the double quote as entities; the failed row's class
    // is its state.
    QTest::newRow("html") << "html"
                          << QStringList{"<h1>Campaign a|b</h1>", "<tr class=\"failed\"><td>node</td><td>0A1B2D</td>",
                                         "no answer, | twice &lt;b&gt;&quot;"};
}

void TestCampaign::reportTablesEscapeWhatTheyShow()
{
    QFETCH(QString, format);
    QFETCH(QStringList, expected);
    CampaignRecord record;
    // The pipe in the name tests escaping in each format's heading.
    record.name = QStringLiteral("a|b");
    record.action = QJsonObject{{QStringLiteral("type"), QStringLiteral("restart")}};
    CampaignDevice done;
    done.kind = QStringLiteral("node");
    done.id = QStringLiteral("0A1B2C");
    done.station = QStringLiteral("1234");
    done.state = QStringLiteral("done");
    done.attempts = 1;
    done.versionBefore = QStringLiteral("010245");
    done.versionAfter = QStringLiteral("010203");
    CampaignDevice failed = done;
    failed.id = QStringLiteral("0A1B2D");
    failed.state = QStringLiteral("failed");
    failed.attempts = 2;
    failed.versionAfter.clear();
    failed.reason = QStringLiteral("no answer, | twice <b>\"");
    CampaignReport::Format chosen = CampaignReport::Markdown;
    // formatOf must accept all three row names: md, csv and html.
    QVERIFY(CampaignReport::formatOf(format, &chosen));
    const QString text = CampaignReport(record, {done, failed}).text(chosen);
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(text));
}

void TestCampaign::createRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Each row is a refused create, paired with a word its error text must contain.
    QTest::newRow("unknown action") << QStringList{"--action", "reflash", "--select", "kind=node"} << "unknown action";
    QTest::newRow("image gone") << QStringList{"--action", "upgrade /nonexistent/KT_NODE_F.V_010203_V.bin", "--select", "kind=node"}
                                << "not found";
    QTest::newRow("nothing selected") << QStringList{"--action", "restart", "--select", "kind=node station=9999"}
                                      << "matches";
    QTest::newRow("selection without kind") << QStringList{"--action", "restart", "--select", "station=1234"}
                                            << "kind=";
    QTest::newRow("field unknown") << QStringList{"--action", "write colour=red", "--select", "kind=node"} << "colour";
}

void TestCampaign::createRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runCli(QStringList{QStringLiteral("campaign"), QStringLiteral("create"), QStringLiteral("--db"), db,
                                       QStringLiteral("--name"), QStringLiteral("x")}
                           + args);
    // 64 for refused input; afterwards the database must hold no campaign at all.
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Nothing half-made is left behind.
    SiteDatabase site;
    QVERIFY(site.open(db));
    QVERIFY(CampaignStore(site.connection()).campaigns().isEmpty());
}

// The read after the action, as the register and parameter reads give it,
// is what makes a device done.
void TestCampaign::readBackDecidesDone_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("state");
    QTest::addColumn<QJsonObject>("values");
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("seen");
    // Builds a register page. For example, {1, 2} gives {"registers": [{"value": 1}, {"value":
    // 2}]}.
    auto registers = [](std::initializer_list<int> bytes) {
        QJsonArray page;
        for (int value : bytes)
            page.append(QJsonObject{{QStringLiteral("value"), value}});
        return QJsonObject{{QStringLiteral("registers"), page}};
    };
    const QString upgrade = QStringLiteral("upgrade ") + QLatin1String(IMAGE_NAME);
    // Registers 0, 1, 2, 3 read back as 010203, the image's version; 0x45 in the last register
    // gives 010245, the old version.
    QTest::newRow("new version") << upgrade << int(STATE_DONE) << registers({0, 1, 2, 3}) << QJsonObject() << true
                                 << "010203";
    QTest::newRow("old version") << upgrade << int(STATE_DONE) << registers({0, 1, 2, 0x45}) << QJsonObject() << false
                                 << "010245";
    // Three registers are too few to give a version, so nothing is seen and nothing counts as
    // applied.
    QTest::newRow("short read") << upgrade << int(STATE_DONE) << registers({1, 2, 3}) << QJsonObject() << false << "";
    // A timed-out read never counts as applied, even with matching registers, and nothing is seen.
    QTest::newRow("read timed out") << upgrade << int(STATE_TIMEOUT) << registers({0, 1, 2, 3}) << QJsonObject()
                                    << false << "";
    // Fields are compared by value. seen lists them sorted by name whether or not they match.
    QTest::newRow("fields written") << "write heartbeat=120 channel=3" << int(STATE_DONE) << QJsonObject()
                                    << QJsonObject{{"heartbeat", "120"}, {"channel", "3"}} << true
                                    << "channel=3 heartbeat=120";
    QTest::newRow("one field kept") << "write heartbeat=120 channel=3" << int(STATE_DONE) << QJsonObject()
                                    << QJsonObject{{"heartbeat", "300"}, {"channel", "3"}} << false
                                    << "channel=3 heartbeat=300";
}

void TestCampaign::readBackDecidesDone()
{
    QFETCH(QString, action);
    QFETCH(int, state);
    QFETCH(QJsonObject, values);
    QFETCH(QJsonObject, fields);
    QFETCH(bool, applied);
    QFETCH(QString, seen);
    // The upgrade action names the image without a folder; it is found in the test directory, made
    // current here.
    QVERIFY(QDir::setCurrent(dir->path()));
    const CampaignAction parsed = CampaignAction::parse(action, DEVICE_NODE);
    // As stored and read back by a later run.
    const CampaignAction stored = CampaignAction::fromJson(parsed.toJson(), DEVICE_NODE);
    TaskResult checked;
    checked.state = state;
    checked.values = values;
    checked.fields = fields;
    QString read;
    QCOMPARE(stored.applied(checked, &read), applied);
    QCOMPARE(read, seen);
}

// A path in double quotes keeps its blanks.
void TestCampaign::imageInAFolderWithBlanks()
{
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("site A")));
    const QString path = dir->filePath(QStringLiteral("site A/") + QLatin1String(IMAGE_NAME));
    QVERIFY(QFile::copy(image, path));
    // The quotes keep "site A/..." as one argument; the stored file is the full path without them.
    const CampaignAction action = CampaignAction::parse(QStringLiteral("upgrade \"%1\"").arg(path), DEVICE_NODE);
    QCOMPARE(action.toJson().value(QStringLiteral("file")).toString(), path);
}

// Stations on TCP ports of their own are worked side by side, each over its
// own connection: every node behind a reachable station is upgraded and
// verified once; the station behind a port that cannot be opened has its
// nodes failed and the reason told, and the others go on.
void TestCampaign::severalTcpStationsSideBySide()
{
    // Each Site given port 0 listens on a port of its own with one station's nodes; the third
    // station has no Site.
    Site first(0, {}, {STATIONS.at(0)});
    Site second(0, {}, {STATIONS.at(1)});
    const QList<Site *> reachable = {&first, &second};
    // Nothing listens on the free port from init, so the CLI cannot connect to it.
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(port);
    // A first wave of 100 takes all nine nodes. Up to three failures are allowed, which covers the
    // unreachable station's three nodes, so the campaign still ends done.
    create(100, NODES_PER_STATION);
    const Run run = runCli({QStringLiteral("campaign"), QStringLiteral("start"), QStringLiteral("--db"), db,
                            QStringLiteral("--name"), QStringLiteral("fw"), QStringLiteral("--tcp"),
                            first.listening(), QStringLiteral("--tcp"), dead, QStringLiteral("--tcp"),
                            second.listening(), QStringLiteral("--timeout"), QStringLiteral("3")});
    // Exit code 1 because devices failed, even though the campaign state ends as done.
    QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
    QVERIFY2(run.err.contains(dead), qPrintable(run.err));
    QCOMPARE(campaign().state, QStringLiteral("done"));
    for (const CampaignDevice &device : devices()) {
        if (device.station == STATIONS.at(2)) {
            QCOMPARE(device.state, QStringLiteral("failed"));
            QVERIFY2(device.reason.contains(QStringLiteral("not connected")) && device.reason.contains(dead),
                     qPrintable(device.reason));
            continue;
        }
        QCOMPARE(device.state, QStringLiteral("done"));
        QCOMPARE(device.versionAfter, QStringLiteral("010203"));
        // The station's index in STATIONS picks the Site that simulates it: 0 for first, 1 for
        // second.
        QCOMPARE(reachable.at(STATIONS.indexOf(device.station))->received.value(device.id), 1);
    }
}

QTEST_MAIN(TestCampaign)
#include "tst_campaign.moc"
