// The site database: files created, reopened, upgraded and refused; what a
// survey stores about devices and tasks, and the queries over it; the
// problems found in it; `parklink site survey` against simulated stations
// dialling in, and `parklink site show`.

#include <QtTest>

#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>

#include "freeport.h"
#include "sitedatabase.h"
#include "siteproblems.h"
#include "taskresult.h"
#include "core/task/basetask.h"

namespace {

// Path to the command-line program under test, under PARKLINK_BINARY_DIR; every CLI test runs it
// as a child process.
const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
// The separate simulator executable that SimProcess starts to play stations that connect or listen
// over TCP.
const QString SIM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
// Upper bound in milliseconds for one CLI run: runCli kills the process past it, and the survey
// tests wait this long for a survey to end.
const int RUN_LIMIT_MS = 120000;

// Result of one CLI run. finished is false when the run timed out or did not exit normally; the
// tests check it before trusting exitCode or the captured texts.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the CLI with args and waits for it, then collects stdout and stderr as UTF-8. On timeout
// the process is killed and waited for, so no child outlives the test, and finished comes back
// false.
Run runCli(const QStringList &args)
{
    QProcess process;
    process.start(CLI, args);
    const bool finished = process.waitForFinished(RUN_LIMIT_MS);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    // A run counts as finished only if it ended within the limit with a normal exit. A crash gives
    // CrashExit, so a test that checks finished fails instead of reading an exit code.
    return {finished && process.exitStatus() == QProcess::NormalExit, process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A simulator process of its own, stopped by its process ID.
class SimProcess
{
public:
    bool start(const QStringList &args)
    {
        // The simulator's stderr goes to the test's own stderr, so only stdout is buffered here;
        // listening() reads its announcement from there.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(SIM, args);
        // Returns false only if the simulator could not be launched; it says nothing yet about the
        // simulator connecting or listening.
        return process.waitForStarted();
    }
    // The address of a simulator started with --tcp-listen 0, once it listens.
    QString listening()
    {
        // Reads stdout line by line, waiting up to 30 s for each new chunk. Lines already buffered
        // are taken first, so a burst of output is not missed while waiting for more. It returns
        // an empty string if the simulator falls silent or exits without an announcement.
        while (process.canReadLine() || process.waitForReadyRead(30000)) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            // The announcement has the form "tcp-listen ADDRESS". Section 1, after the first
            // space, is the address the tests pass on to --tcp.
            if (line.startsWith(QStringLiteral("tcp-listen ")))
                return line.section(QLatin1Char(' '), 1);
        }
        return QString();
    }
    // Gone at once, as a station that loses power.
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        // The wait reaps the process, so the destructor then sees NotRunning. SIGKILL gives the
        // simulator no chance to close its sockets, which is how a station losing power is
        // imitated.
        process.waitForFinished();
    }
    ~SimProcess()
    {
        // Nothing to stop after kill(), or if the simulator never started.
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        // SIGTERM lets the simulator end on its own. QProcess::kill is used only if it has not
        // ended within 10 s, and the last wait keeps the destructor from leaving a running child.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }

private:
    // Holding a QProcess makes SimProcess non-copyable. Each test keeps its simulators on the
    // stack until the CLI run that needs them is over.
    QProcess process;
};

// A fixed UTC time with milliseconds, used as the sighting time. Stored timestamps can then be
// compared exactly, including the millisecond part of the ISO text.
const QDateTime T0 = QDateTime(QDate(2026, 12, 13), QTime(13, 5, 1, 123), Qt::UTC);

// Runs statements on a file through a connection of the test's own, as
// another program (or an older parklink) would have left it.
void prepareFile(const QString &fileName, const QStringList &statements)
{
    {
        // A named connection of its own, apart from the default one and from SiteDatabase's, so
        // these statements run the way another program's would.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        database.setDatabaseName(fileName);
        // In this void helper, QVERIFY records the failure and returns from prepareFile only; the
        // calling test goes on to its own checks.
        QVERIFY(database.open());
        QSqlQuery query(database);
        // Each statement runs on its own, with no transaction. An empty list only opens the file:
        // SQLite creates it if it is missing, and existing bytes are left as they are.
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        database.close();
    }
    // removeDatabase comes after the inner block, once the QSqlDatabase and QSqlQuery handles are
    // destroyed; while they exist the connection would still be in use.
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
}

// Returns the first column of the first row on the site's own connection. If the statement fails
// or yields no row it returns an invalid QVariant, which toInt turns into 0.
QVariant scalar(const SiteDatabase &site, const QString &statement)
{
    QSqlQuery query(site.connection());
    if (!query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

// Builds a minimal sighting; every other field keeps its DeviceSighting default, and tests set
// only the fields they need.
DeviceSighting sighting(DeviceType kind, const QString &id, const QDateTime &time)
{
    DeviceSighting seen;
    seen.kind = kind;
    seen.id = id;
    seen.time = time;
    return seen;
}

// Flattens devices into "kind:id" strings in the order devices() returned them, so a QCOMPARE
// checks both membership and order.
QStringList ids(const QList<SiteDevice> &devices)
{
    QStringList found;
    for (const SiteDevice &device : devices)
        found << device.kind + QLatin1Char(':') + device.id;
    return found;
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies rows to the slot of the
// same name without the suffix.
class TestSite : public QObject
{
    Q_OBJECT

private slots:
    void freshFileKeepsWhatWasRecordedAcrossReopen();
    void refusesFilesItCannotUse_data();
    void refusesFilesItCannotUse();
    void upgradesAnOlderFile();
    void failedUpgradeLeavesTheFileAsItWas();
    void textsStoredVerbatim_data();
    void textsStoredVerbatim();
    void sightingsMergeWithWhatIsKnown();
    void nodeListReplacesTheOneRead();
    void selections_data();
    void selections();
    void problems_data();
    void problems();
    void surveyOfStationsDiallingIn_data();
    void surveyOfStationsDiallingIn();
    void stationLostDuringItsSurvey();
    void surveyOfStationsFoundByScan();
    void surveyOfStationsOnPortsOfTheirOwn();
    void showAsTableJsonAndCsv();
    void siteCommandRefuses_data();
    void siteCommandRefuses();
};

// Records parameters, state, a node list and a task in one session. It then reopens the file with
// a new SiteDatabase and checks that the schema settings are in place and every value came back.
void TestSite::freshFileKeepsWhatWasRecordedAcrossReopen()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("site.sqlite"));
    {
        SiteDatabase site;
        QVERIFY2(site.open(fileName), qPrintable(site.lastError()));
        // user_version holds the schema version; a fresh file is created straight at
        // SCHEMA_VERSION.
        QCOMPARE(scalar(site, QStringLiteral("PRAGMA user_version")).toInt(), SiteDatabase::SCHEMA_VERSION);
        // foreign_keys is a per-connection setting in SQLite, so reading 1 here shows that open
        // itself switched it on.
        QCOMPARE(scalar(site, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        DeviceSighting station = sighting(DEVICE_STATION, QStringLiteral("1234"), T0);
        station.appVersion = QStringLiteral("V2.3");
        station.voltage = 12.1;
        QVERIFY(site.recordParameters(station, QJsonObject{{QStringLiteral("heartbeat"), 120}}));
        QVERIFY(site.recordState(station, QJsonObject{{QStringLiteral("voltage"), 12.1}}));
        // Listing 0A1B2C under station 1234 is enough to make the node known: it shows up in
        // devices() below without ever being sighted.
        QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("0A1B2C")}, T0));
        TaskResult result;
        result.command = QStringLiteral("write");
        result.kind = DEVICE_STATION;
        result.deviceId = QStringLiteral("1234");
        result.state = STATE_DONE;
        result.content = QStringLiteral("写参数成功");
        // The first task recorded in a fresh file gets id 1, which recordTask returns.
        QCOMPARE(site.recordTask(result, QStringLiteral("heartbeat=120"), T0), qint64(1));
    }
    SiteDatabase site;
    QVERIFY2(site.open(fileName), qPrintable(site.lastError()));
    // The journal mode is read on the connection that the second open made.
    QCOMPARE(scalar(site, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    const QList<SiteDevice> devices = site.devices();
    // The station comes before the node, the order in which devices() returns kinds; ids keeps
    // that order.
    QCOMPARE(ids(devices), QStringList({QStringLiteral("station:1234"), QStringLiteral("node:0A1B2C")}));
    const SiteDevice &station = devices.at(0);
    QCOMPARE(station.appVersion, QStringLiteral("V2.3"));
    QCOMPARE(station.voltage, 12.1);
    // Both seen times equal the one sighting time, since every record here used the same sighting
    // at T0.
    QCOMPARE(station.firstSeen, T0);
    QCOMPARE(station.lastSeen, T0);
    QCOMPARE(station.parameters.value(QStringLiteral("heartbeat")).toInt(), 120);
    // parametersRead and stateRead take the sighting's time, not the moment of writing.
    QCOMPARE(station.parametersRead, T0);
    QCOMPARE(station.state.value(QStringLiteral("voltage")).toDouble(), 12.1);
    QCOMPARE(station.stateRead, T0);
    QSqlQuery task(site.connection());
    QVERIFY(task.exec(QStringLiteral("SELECT time, kind, id, command, written, state, content, campaign FROM tasks")));
    QVERIFY(task.next());
    // Time is stored as UTC ISO-8601 text with milliseconds and a Z suffix; reading the column as
    // a string pins that format.
    QCOMPARE(task.value(0).toString(), QStringLiteral("2026-12-13T13:05:01.123Z"));
    QCOMPARE(task.value(1).toString(), QStringLiteral("station"));
    QCOMPARE(task.value(3).toString(), QStringLiteral("write"));
    QCOMPARE(task.value(4).toString(), QStringLiteral("heartbeat=120"));
    // The task state is stored as the enum's name, not its number.
    QCOMPARE(task.value(5).toString(), QStringLiteral("STATE_DONE"));
    // Non-ASCII content comes back unchanged.
    QCOMPARE(task.value(6).toString(), QStringLiteral("写参数成功"));
    // A task recorded outside any campaign leaves campaign NULL.
    QVERIFY(task.value(7).isNull());
}

// Each row gives the raw file content, statements to run on it afterwards, and a part of the error
// text that open must report.
void TestSite::refusesFilesItCannotUse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("problem");
    // An empty file that prepareFile turns into a database with user_version 2, one above the
    // version this build knows, as the expected message says.
    QTest::newRow("newer schema") << QByteArray() << QStringList{QStringLiteral("PRAGMA user_version = 2")}
                                  << QStringLiteral("has schema version 2, newer than this program's 1");
    // Plain CSV text, which SQLite cannot read as a database.
    QTest::newRow("not SQLite") << QByteArray("kind,id\nnode,0A1B2C\n") << QStringList()
                                << QStringLiteral("is not a site database");
}

void TestSite::refusesFilesItCannotUse()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, statements);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("site.sqlite"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The statements run after the raw content is written. In the newer-schema row they turn the
    // empty file into a database; in the CSV row the list is empty and the bytes stay as written.
    prepareFile(fileName, statements);
    // A snapshot of the bytes before open, so the test can show that the refused open wrote
    // nothing to the file.
    const QByteArray before = [&] {
        QFile f(fileName);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    SiteDatabase site;
    // open fails, gives the reason in lastError, and leaves the object closed.
    QVERIFY(!site.open(fileName));
    QVERIFY2(site.lastError().contains(problem), qPrintable(site.lastError()));
    QVERIFY(!site.isOpen());
    QFile after(fileName);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The file must be byte-for-byte as it was before the refused open.
    QCOMPARE(after.readAll(), before);
}

// A file of version 0 is what SQLite creates empty, or one that another
// program wrote: its own tables stay.
void TestSite::upgradesAnOlderFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("site.sqlite"));
    // A version-0 file holding one table of another program, with one row in it.
    prepareFile(fileName, {QStringLiteral("CREATE TABLE notes (text TEXT)"),
                           QStringLiteral("INSERT INTO notes VALUES ('gate 3 closed')")});
    SiteDatabase site;
    QVERIFY2(site.open(fileName), qPrintable(site.lastError()));
    // open upgraded the file in place to version 1.
    QCOMPARE(scalar(site, QStringLiteral("PRAGMA user_version")).toInt(), 1);
    // The other program's table and its row are kept.
    QCOMPARE(scalar(site, QStringLiteral("SELECT COUNT(*) FROM notes")).toInt(), 1);
    // The upgraded file takes new records like a fresh one.
    QVERIFY(site.recordSighting(sighting(DEVICE_DTU, QStringLiteral("00A001"), T0)));
    QCOMPARE(ids(site.devices()), QStringList{QStringLiteral("dtu:00A001")});
}

void TestSite::failedUpgradeLeavesTheFileAsItWas()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("site.sqlite"));
    // The step creates its other tables before it reaches tasks, which clashes
    // here: none of them may stay.
    prepareFile(fileName, {QStringLiteral("CREATE TABLE tasks (text TEXT)")});
    {
        SiteDatabase site;
        // open fails because the upgrade step cannot create its tasks table over the table of that
        // name already there.
        QVERIFY(!site.open(fileName));
        // The message names the failing step as going from version 0 to 1.
        QVERIFY2(site.lastError().contains(QStringLiteral("from version 0 to 1")), qPrintable(site.lastError()));
    }
    // A separate connection, opened after SiteDatabase is destroyed, inspects the file the way
    // another program would.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    database.setDatabaseName(fileName);
    QVERIFY(database.open());
    // Only the pre-existing tasks table remains, so the tables the step had already created were
    // rolled back along with it.
    QCOMPARE(database.tables(), QStringList{QStringLiteral("tasks")});
    QSqlQuery query(database);
    QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    // user_version stays 0, so a later open would attempt the same upgrade again.
    QCOMPARE(query.value(0).toInt(), 0);
    // finish() and the reset of database release every handle on the connection before
    // removeDatabase, which otherwise warns that the connection is still in use.
    query.finish();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// Texts that would break a query built by pasting strings together: quotes, SQL, LIKE and glob
// wildcards, and non-ASCII text with a newline.
void TestSite::textsStoredVerbatim_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("it's \"V1\"");
    QTest::newRow("SQL") << QStringLiteral("x'); DROP TABLE devices; --");
    QTest::newRow("wildcards") << QStringLiteral("%_*?");
    QTest::newRow("Chinese and newline") << QStringLiteral("版本\n2");
}

// The same text serves as node id, station, both versions, a parameter key and value, and every
// selection field, so it passes through both storage and filtering.
void TestSite::textsStoredVerbatim()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    SiteDatabase site;
    QVERIFY(site.open(dir.filePath(QStringLiteral("site.sqlite"))));
    DeviceSighting node = sighting(DEVICE_NODE, text, T0);
    node.station = text;
    node.appVersion = text;
    node.bootVersion = text;
    QVERIFY2(site.recordParameters(node, QJsonObject{{text, text}}), qPrintable(site.lastError()));
    // A node list stored under a station named by the same text links the node to that station.
    QVERIFY(site.recordNodeList(text, {text}, T0));
    DeviceSelection selection;
    selection.kind = QStringLiteral("node");
    // The station, app version and id filters, all applied at once, must each match the text
    // exactly.
    selection.stations = QStringList{text};
    selection.appVersion = text;
    selection.ids = QStringList{text};
    const QList<SiteDevice> found = site.devices(selection);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).id, text);
    QCOMPARE(found.at(0).station, text);
    QCOMPARE(found.at(0).appVersion, text);
    QCOMPARE(found.at(0).bootVersion, text);
    QCOMPARE(found.at(0).parameters.value(text).toString(), text);
    QCOMPARE(site.nodeList(text), QStringList{text});
    // With % as the id nothing matches, so ids are compared for equality and not used as LIKE
    // patterns.
    selection.ids = QStringList{QStringLiteral("%")};
    QVERIFY(site.devices(selection).isEmpty());
}

void TestSite::sightingsMergeWithWhatIsKnown()
{
    QTemporaryDir dir;
    SiteDatabase site;
    QVERIFY(site.open(dir.filePath(QStringLiteral("site.sqlite"))));
    const QString id = QStringLiteral("0A1B2C");
    DeviceSighting first = sighting(DEVICE_NODE, id, T0);
    first.station = QStringLiteral("1234");
    first.appVersion = QStringLiteral("V1.2");
    first.voltage = 3.6;
    // The first sighting sets station, version and voltage.
    QVERIFY(site.recordSighting(first));
    // A heartbeat later: a voltage, no version, heard directly.
    DeviceSighting later = sighting(DEVICE_NODE, id, T0.addSecs(60));
    // An empty station, not a null QString, clears the stored one. The missing app version leaves
    // the stored version alone, as the checks below show.
    later.station = QStringLiteral("");
    later.voltage = 3.4;
    QVERIFY(site.recordSighting(later));
    // A frame older than what is stored, read late, moves nothing back.
    DeviceSighting stale = sighting(DEVICE_NODE, id, T0.addSecs(30));
    // A voltage of 3.0 from 30 s after T0, older than the sighting already stored for 60 s after
    // T0.
    stale.voltage = 3.0;
    QVERIFY(site.recordSighting(stale));

    const QList<SiteDevice> found = site.devices();
    QCOMPARE(found.size(), 1);
    // The station was cleared by the later sighting's empty value.
    QCOMPARE(found.at(0).station, QString());
    QCOMPARE(found.at(0).appVersion, QStringLiteral("V1.2"));
    // 3.4 is the later sighting's value; the stale 3.0 did not overwrite it.
    QCOMPARE(found.at(0).voltage, 3.4);
    QCOMPARE(found.at(0).firstSeen, T0);
    // lastSeen stays at the newest time and firstSeen at the first; the stale frame, 30 s after
    // T0, moved neither.
    QCOMPARE(found.at(0).lastSeen, T0.addSecs(60));
}

void TestSite::nodeListReplacesTheOneRead()
{
    QTemporaryDir dir;
    SiteDatabase site;
    QVERIFY(site.open(dir.filePath(QStringLiteral("site.sqlite"))));
    // Node 000002 is heard before any list names it.
    QVERIFY(site.recordSighting(sighting(DEVICE_NODE, QStringLiteral("000002"), T0)));
    QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("000001"), QStringLiteral("000002")}, T0));
    // A second list for the same station replaces the first: 000001 leaves the list and 000003
    // joins it.
    QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("000002"), QStringLiteral("000003")}, T0));
    QCOMPARE(site.nodeList(QStringLiteral("1234")), QStringList({QStringLiteral("000002"), QStringLiteral("000003")}));
    // An empty list clears the station's list, and recordNodeList still reports success.
    QVERIFY(site.recordNodeList(QStringLiteral("1234"), {}, T0));
    QVERIFY(site.nodeList(QStringLiteral("1234")).isEmpty());

    // Listed nodes stay known; the heard one keeps its times.
    const QList<SiteDevice> nodes = site.devices();
    // Nodes that dropped off every list are still devices; leaving a list does not delete them.
    QCOMPARE(ids(nodes), QStringList({QStringLiteral("node:000001"), QStringLiteral("node:000002"),
                                      QStringLiteral("node:000003")}));
    // 000001 was only ever listed, so it has no first-seen time, yet it keeps station 1234 from
    // the list.
    QVERIFY(!nodes.at(0).firstSeen.isValid());
    QCOMPARE(nodes.at(0).station, QStringLiteral("1234"));
    // 000002 keeps the time of its own sighting, which the later lists did not touch.
    QCOMPARE(nodes.at(1).firstSeen, T0);
}

void TestSite::selections_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("expected");
    // The order devices() returns: stations, then nodes, then DTUs, each sorted by id. The entries
    // below are recorded in the reverse order, so insertion order cannot produce it.
    const QStringList all{QStringLiteral("station:1234"), QStringLiteral("station:5678"), QStringLiteral("node:000001"),
                          QStringLiteral("node:000002"), QStringLiteral("node:000003"), QStringLiteral("dtu:00A001")};
    QTest::newRow("everything") << QString() << QStringList() << QString() << QStringList() << all;
    // all.mid(2, 3) is the three nodes.
    QTest::newRow("nodes") << QStringLiteral("node") << QStringList() << QString() << QStringList()
                           << QStringList(all.mid(2, 3));
    // Station 1234 itself plus its nodes 000001 and 000002: a station filter also matches a
    // station by its own id.
    QTest::newRow("a station and its nodes") << QString() << QStringList{QStringLiteral("1234")} << QString()
                                             << QStringList()
                                             << QStringList{all.at(0), all.at(2), all.at(3)};
    // Nodes of 1234 or 5678 with version V1 give 000001 and 000003, since 000002 runs V2. Several
    // stations are alternatives, while the different filters must all hold.
    QTest::newRow("nodes of two stations, a version")
        << QStringLiteral("node") << QStringList{QStringLiteral("1234"), QStringLiteral("5678")} << QStringLiteral("V1")
        << QStringList() << QStringList{all.at(2), all.at(4)};
    // Ids match across kinds. FFFFFF matches nothing and is simply absent from the result.
    QTest::newRow("IDs") << QString() << QStringList() << QString()
                         << QStringList{QStringLiteral("5678"), QStringLiteral("00A001"), QStringLiteral("FFFFFF")}
                         << QStringList{all.at(1), all.at(5)};
}

void TestSite::selections()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, stations);
    QFETCH(QString, version);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    SiteDatabase site;
    QVERIFY(site.open(dir.filePath(QStringLiteral("site.sqlite"))));
    struct Entry {
        DeviceType kind;
        const char *id;
        const char *station;
        const char *version;
    };
    // Recorded in reverse of the expected order, so the test checks the sorting in devices() and
    // not the insertion order.
    const Entry entries[] = {
        {DEVICE_DTU, "00A001", "", "V1"},        {DEVICE_NODE, "000003", "5678", "V1"},
        {DEVICE_NODE, "000002", "1234", "V2"},   {DEVICE_NODE, "000001", "1234", "V1"},
        {DEVICE_STATION, "5678", nullptr, "V1"}, {DEVICE_STATION, "1234", nullptr, "V1"},
    };
    for (const Entry &entry : entries) {
        DeviceSighting seen = sighting(entry.kind, QLatin1String(entry.id), T0);
        // Stations are recorded with a null station and the DTU with an empty one.
        seen.station = entry.station ? QLatin1String(entry.station) : QString();
        seen.appVersion = QLatin1String(entry.version);
        QVERIFY(site.recordSighting(seen));
    }
    DeviceSelection selection;
    selection.kind = kind;
    selection.stations = stations;
    selection.appVersion = version;
    selection.ids = ids;
    // ::ids names the helper, because the local QStringList ids hides it.
    QCOMPARE(::ids(site.devices(selection)), expected);
}

void TestSite::problems_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("expected");
    // Each row names a device id and the exact problem texts expected for it.
    QTest::newRow("healthy") << QStringLiteral("000001") << QStringList();
    // 000002 has been silent 7300 s; 7300 / 3600 is just over 2, so it is reported as last heard 2
    // h ago.
    QTest::newRow("lost") << QStringLiteral("000002") << QStringList{QStringLiteral("lost: last heard 2 h ago")};
    // 000003 at 3.1 V is below the 3.3 V limit. Its firmware 010200 also differs from 010245,
    // which three of the four nodes with a version run.
    QTest::newRow("low voltage, other firmware")
        << QStringLiteral("000003")
        << QStringList{QStringLiteral("low voltage: 3.1 V"), QStringLiteral("firmware 010200, most nodes run 010245")};
    // 000004 sits exactly at 3.3 V and 3600 s of silence, and neither counts as a problem, so both
    // limits must be passed, not just met.
    QTest::newRow("at the limits") << QStringLiteral("000004") << QStringList();
    // 000005 has no times, no voltage and no version, and is attached to station 1234.
    QTest::newRow("listed, never heard")
        << QStringLiteral("000005") << QStringList{QStringLiteral("never heard, listed by station 1234")};
    // The station's 1.0 V raises nothing: voltage is judged for nodes only, and the summary's
    // firmware count covers nodes alone.
    QTest::newRow("a station's voltage is no battery") << QStringLiteral("1234") << QStringList();
}

void TestSite::problems()
{
    QFETCH(QString, id);
    QFETCH(QStringList, expected);
    // Builds a SiteDevice under station 1234. A negative silentSeconds leaves both times invalid,
    // as for a device never heard; otherwise firstSeen is a day before T0 and lastSeen
    // silentSeconds before it.
    auto device = [](const char *kind, const char *id, const char *version, double voltage, int silentSeconds) {
        SiteDevice made;
        made.kind = QLatin1String(kind);
        made.id = QLatin1String(id);
        made.station = QStringLiteral("1234");
        made.appVersion = QLatin1String(version);
        made.voltage = voltage;
        if (silentSeconds >= 0) {
            made.firstSeen = T0.addDays(-1);
            made.lastSeen = T0.addSecs(-silentSeconds);
        }
        return made;
    };
    const QList<SiteDevice> devices{
        device("station", "1234", "010210", 1.0, 0),   device("node", "000001", "010245", 3.6, 10),
        device("node", "000002", "010245", 3.6, 7300), device("node", "000003", "010200", 3.1, 10),
        device("node", "000004", "010245", 3.3, 3600), device("node", "000005", "", qQNaN(), -1),
    };
    // Problems are judged with T0 as now and default Limits, which the expected texts put at 1 h
    // of silence and 3.3 V.
    const SiteProblems problems(devices, SiteProblems::Limits(), T0);
    for (const SiteDevice &each : devices) {
        // Only the device the row names is checked; the loop finds it by id.
        if (each.id == id)
            QCOMPARE(problems.of(each), expected);
    }
    // The summary is the same for every row: one line per kind of problem with count and ids, then
    // the firmware spread, here with the lower version first.
    QCOMPARE(problems.summary(), QStringList({QStringLiteral("nodes lost for more than 1 h (1): 000002"),
                                              QStringLiteral("nodes below 3.3 V (1): 000003"),
                                              QStringLiteral("nodes listed but never heard (1): 000005"),
                                              QStringLiteral("nodes run 2 firmware versions: 010200 (1), 010245 (3)")}));
}

// Three simulated stations dial in, each on its own connection; one runs
// other firmware, one of the nodes answers nothing. A station that is
// listed but never dials in makes the survey incomplete.
void TestSite::surveyOfStationsDiallingIn_data()
{
    QTest::addColumn<QString>("stations");
    QTest::addColumn<int>("exitCode");
    // All three listed stations dial in, so the survey completes with exit code 0.
    QTest::newRow("every listed station in") << QStringLiteral("1001,1002,1003") << 0;
    // 1009 never dials in, so the survey ends after its wait and exits with 1.
    QTest::newRow("one listed station missing") << QStringLiteral("1001,1002,1003,1009") << 1;
}

void TestSite::surveyOfStationsDiallingIn()
{
    QFETCH(QString, stations);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("site.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Simulator config: three stations, with 1003 on firmware 010300, and four nodes under them.
    // The other two run 010210, as the expected output shows.
    file.write(R"({"stations": [{"id": "1001"}, {"id": "1002"}, {"id": "1003", "appVersion": "010300"}],
                  "nodes": [{"id": "000101", "station": "1001"}, {"id": "000102", "station": "1001"},
                            {"id": "000201", "station": "1002"}, {"id": "000301", "station": "1003"}]})");
    file.close();
    const QString db = dir.filePath(QStringLiteral("site.sqlite"));
    // A free port picked beforehand, for the CLI to listen on and the simulator to connect to.
    const QString port = QString::number(freePort());

    QProcess survey;
    // --wait is 60 when every station will come and 6 when one never does, so the run missing 1009
    // does not take a minute.
    survey.start(CLI, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("--wait"),
                       exitCode == 0 ? QStringLiteral("60") : QStringLiteral("6"), QStringLiteral("site"),
                       QStringLiteral("survey"), QStringLiteral("--db"), db, QStringLiteral("--stations"), stations});
    QVERIFY(survey.waitForStarted());
    // The first output shows that the CLI is listening; only then is the simulator started, so its
    // connection is not refused.
    QVERIFY(survey.waitForReadyRead(30000)); // listening
    SimProcess sim;
    // --silent 000102 makes that node answer nothing.
    QVERIFY(sim.start({QStringLiteral("--config"), config, QStringLiteral("--tcp-connect"),
                       QStringLiteral("127.0.0.1:") + port, QStringLiteral("--silent"), QStringLiteral("000102"),
                       QStringLiteral("-q")}));
    // The survey ends on its own; SimProcess's destructor stops the simulator after the checks.
    QVERIFY(survey.waitForFinished(RUN_LIMIT_MS));
    const QString out = QString::fromUtf8(survey.readAllStandardOutput());
    QCOMPARE(survey.exitCode(), exitCode);
    // The firmware line appears in both rows, so problems are reported for the stations surveyed
    // even when one is missing.
    QVERIFY2(out.contains(QStringLiteral("stations run 2 firmware versions: 010210 (2), 010300 (1)")), qPrintable(out));
    // The missing-station line appears exactly when the survey is incomplete.
    QCOMPARE(out.contains(QStringLiteral("listed stations not surveyed (1): 1009")), exitCode != 0);

    SiteDatabase site;
    QVERIFY(site.open(db));
    DeviceSelection stationsOnly;
    stationsOnly.kind = QStringLiteral("station");
    const QList<SiteDevice> found = site.devices(stationsOnly);
    QCOMPARE(ids(found), QStringList({QStringLiteral("station:1001"), QStringLiteral("station:1002"),
                                      QStringLiteral("station:1003")}));
    for (const SiteDevice &station : found) {
        // Each station's stored parameters hold its own id, read from the station.
        QCOMPARE(station.parameters.value(QStringLiteral("id")).toString(), station.id);
        QVERIFY(station.state.contains(QStringLiteral("voltage")));
        QVERIFY(station.lastSeen.isValid());
    }
    // found is in id order, so at(2) is 1003.
    QCOMPARE(found.at(2).appVersion, QStringLiteral("010300"));
    // 000102 is in 1001's list although it stays silent: the list comes from the station, not from
    // the nodes answering.
    QCOMPARE(site.nodeList(QStringLiteral("1001")), QStringList({QStringLiteral("000101"), QStringLiteral("000102")}));
    QCOMPARE(site.nodeList(QStringLiteral("1003")), QStringList{QStringLiteral("000301")});
    DeviceSelection nodesOf1001;
    nodesOf1001.kind = QStringLiteral("node");
    nodesOf1001.stations = QStringList{QStringLiteral("1001")};
    // Both nodes of 1001 are devices, the silent one included.
    QCOMPARE(site.devices(nodesOf1001).size(), 2);
    QSqlQuery tasks(site.connection());
    // Rows ordered by station id, then by seq within a station.
    QVERIFY(tasks.exec(QStringLiteral("SELECT id || ' ' || command || ' ' || state FROM tasks ORDER BY id, seq")));
    QStringList recorded;
    while (tasks.next())
        recorded << tasks.value(0).toString();
    // Every station gets read, state and nodes, in that order and all STATE_DONE; no task is
    // recorded for any node.
    QStringList expected;
    for (const char *station : {"1001", "1002", "1003"}) {
        for (const char *command : {"read", "state", "nodes"})
            expected << QStringLiteral("%1 %2 STATE_DONE").arg(QLatin1String(station), QLatin1String(command));
    }
    QCOMPARE(recorded, expected);
}

// The station's answers come late, and it goes while its first task waits
// for one: that task is recorded as cut off, the survey ends without
// waiting for the station and says it is incomplete.
void TestSite::stationLostDuringItsSurvey()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("site.sqlite"));
    const QString port = QString::number(freePort());
    QProcess survey;
    survey.start(CLI, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("--wait"),
                       QStringLiteral("60"), QStringLiteral("site"), QStringLiteral("survey"), QStringLiteral("--db"), db,
                       QStringLiteral("--stations"), QStringLiteral("1001")});
    QVERIFY(survey.waitForStarted());
    QVERIFY(survey.waitForReadyRead(30000)); // listening
    SimProcess sim;
    // --delay 2000 holds back every answer, so the station can be killed while its first task is
    // still waiting.
    QVERIFY(sim.start({QStringLiteral("--station"), QStringLiteral("1001"), QStringLiteral("--tcp-connect"),
                       QStringLiteral("127.0.0.1:") + port, QStringLiteral("--delay"), QStringLiteral("2000"),
                       QStringLiteral("-q")}));
    QString out;
    // Collects output until the survey announces station 1001, or until 30 s pass with no new
    // output.
    while (!out.contains(QStringLiteral("surveying station 1001")) && survey.waitForReadyRead(30000))
        out += QString::fromUtf8(survey.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("surveying station 1001")), qPrintable(out));
    // SIGKILL drops the TCP link with no orderly close, as a station losing power would.
    sim.kill();
    QVERIFY(survey.waitForFinished(RUN_LIMIT_MS));
    out += QString::fromUtf8(survey.readAllStandardOutput());
    // Exit code 1: the survey is incomplete.
    QCOMPARE(survey.exitCode(), 1);
    QVERIFY2(out.contains(QStringLiteral("station 1001 read: link lost")), qPrintable(out));
    // Three failed tasks are counted although only the cut-off read is stored, so tasks that never
    // ran count as failed too.
    QVERIFY2(out.contains(QStringLiteral("failed tasks: 3")), qPrintable(out));

    SiteDatabase site;
    QVERIFY(site.open(db));
    QSqlQuery tasks(site.connection());
    QVERIFY(tasks.exec(QStringLiteral("SELECT command, state FROM tasks")));
    QVERIFY(tasks.next());
    QCOMPARE(tasks.value(0).toString(), QStringLiteral("read"));
    QCOMPARE(tasks.value(1).toString(), QStringLiteral("STATE_LINK_LOST"));
    // Exactly one task row: tasks that never started leave no row.
    QVERIFY(!tasks.next());
}

// The built-in simulator: station 1234 with node 0A1B2C, found by a scan
// (whose all-zero address is no station of the site).
void TestSite::surveyOfStationsFoundByScan()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("site.sqlite"));
    // --sim uses the built-in simulator, so no port or simulator process is needed.
    const Run run = runCli({QStringLiteral("--sim"), QStringLiteral("site"), QStringLiteral("survey"),
                            QStringLiteral("--db"), db});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // The scan runs as a task of station 0000 and comes first in the output; the survey then turns
    // to the station the scan found.
    QVERIFY2(run.out.startsWith(QStringLiteral("station 0000 scan: done\nsurveying station 1234\n")), qPrintable(run.out));
    SiteDatabase site;
    QVERIFY(site.open(db));
    DeviceSelection stationsOnly;
    stationsOnly.kind = QStringLiteral("station");
    QCOMPARE(ids(site.devices(stationsOnly)), QStringList{QStringLiteral("station:1234")});
    QCOMPARE(site.nodeList(QStringLiteral("1234")), QStringList{QStringLiteral("0A1B2C")});
    // Four tasks in all, one more than the read, state and nodes that each surveyed station gets.
    QCOMPARE(site.taskCount(), 4);
}

// Each station on a TCP port of its own, found by a scan on that port and
// surveyed over it; a port where nothing answers is told of and makes the
// survey incomplete, and the others go on.
void TestSite::surveyOfStationsOnPortsOfTheirOwn()
{
    SimProcess first;
    SimProcess second;
    // --node 000101@1001 puts the node under station 1001. --tcp-listen 0 leaves the port choice
    // to the system, and the simulator announces it on stdout.
    QVERIFY(first.start({QStringLiteral("--station"), QStringLiteral("1001"), QStringLiteral("--node"),
                         QStringLiteral("000101@1001"), QStringLiteral("--tcp-listen"), QStringLiteral("0"),
                         QStringLiteral("-q")}));
    QVERIFY(second.start({QStringLiteral("--station"), QStringLiteral("1002"), QStringLiteral("--node"),
                          QStringLiteral("000201@1002"), QStringLiteral("--tcp-listen"), QStringLiteral("0"),
                          QStringLiteral("-q")}));
    // A port found free, where nothing listens, plays a port with no station behind it.
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(freePort());
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("site.sqlite"));
    // listening() blocks until each simulator has announced its address. The dead port sits
    // between the two live ones to show that the survey goes on past it.
    const Run run = runCli({QStringLiteral("--tcp"), first.listening(), QStringLiteral("--tcp"), dead,
                            QStringLiteral("--tcp"), second.listening(), QStringLiteral("site"),
                            QStringLiteral("survey"), QStringLiteral("--db"), db});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QStringLiteral("ports without a station (1): ")) && run.out.contains(dead),
             qPrintable(run.out));
    // Both stations were surveyed with no failed task, so exit code 1 comes only from the dead
    // port.
    QVERIFY2(run.out.contains(QStringLiteral("-- stations surveyed: 2, failed tasks: 0;")), qPrintable(run.out));
    SiteDatabase site;
    QVERIFY(site.open(db));
    DeviceSelection stationsOnly;
    stationsOnly.kind = QStringLiteral("station");
    QCOMPARE(ids(site.devices(stationsOnly)), QStringList({QStringLiteral("station:1001"), QStringLiteral("station:1002")}));
    QCOMPARE(site.nodeList(QStringLiteral("1001")), QStringList{QStringLiteral("000101")});
    QCOMPARE(site.nodeList(QStringLiteral("1002")), QStringList{QStringLiteral("000201")});
    QCOMPARE(site.taskCount(), 6);
}

void TestSite::showAsTableJsonAndCsv()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("site.sqlite"));
    {
        SiteDatabase site;
        QVERIFY(site.open(db));
        DeviceSighting station = sighting(DEVICE_STATION, QStringLiteral("1234"), T0);
        // A version holding a comma and quotes, to exercise CSV quoting.
        station.appVersion = QStringLiteral("V1,\"beta\"");
        // A whole-number voltage, which the output prints as 12.0.
        station.voltage = 12;
        QVERIFY(site.recordSighting(station));
        // The node is only listed, so it has no times and carries the never-heard problem.
        QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("0A1B2C")}, T0));
    }
    const Run csv = runCli({QStringLiteral("site"), QStringLiteral("show"), QStringLiteral("--db"), db,
                            QStringLiteral("--csv")});
    QVERIFY(csv.finished);
    QCOMPARE(csv.exitCode, 0);
    // In CSV, a field holding a comma or quote is wrapped in quotes with inner quotes doubled;
    // missing values stay empty, like the node's voltage and lastSeen.
    QCOMPARE(csv.out, QStringLiteral("kind,id,station,app,boot,voltage,lastSeen,problems\n"
                                     "station,1234,,\"V1,\"\"beta\"\"\",,12.0,2026-12-13T13:05:01.123Z,\n"
                                     "node,0A1B2C,1234,,,,,\"never heard, listed by station 1234\"\n"));

    // --json comes before the site command; the output is one JSON object per line, one line per
    // device.
    const Run json = runCli({QStringLiteral("--json"), QStringLiteral("site"), QStringLiteral("show"),
                             QStringLiteral("--db"), db});
    QCOMPARE(json.exitCode, 0);
    const QStringList lines = json.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    const QJsonObject node = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    QCOMPARE(node.value(QStringLiteral("id")).toString(), QStringLiteral("0A1B2C"));
    // A missing time is JSON null, not absent and not an empty string.
    QVERIFY(node.value(QStringLiteral("firstSeen")).isNull());
    // problems is an array with one item per problem, so the comma inside the problem text needs
    // no quoting here.
    QCOMPARE(node.value(QStringLiteral("problems")).toArray().size(), 1);

    const Run table = runCli({QStringLiteral("site"), QStringLiteral("show"), QStringLiteral("--db"), db});
    QCOMPARE(table.exitCode, 0);
    // In the table, columns are padded to a common width; only the header and the first row,
    // sections 0 to 1, are compared.
    QCOMPARE(table.out.section(QLatin1Char('\n'), 0, 1),
             QStringLiteral("kind     id      station  app        boot  voltage  lastSeen                  problems\n"
                            "station  1234             V1,\"beta\"        12.0     2026-12-13T13:05:01.123Z"));
}

void TestSite::siteCommandRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    // Each row gives the CLI arguments and text that must appear on stderr.
    QTest::newRow("no database") << QStringList{"site", "show"} << "--db FILE";
    QTest::newRow("unknown action") << QStringList{"site", "list", "--db", "x"} << "site takes survey or show";
    // DB becomes a path inside the temporary directory that does not exist; show refuses instead
    // of creating the file.
    QTest::newRow("show of no file") << QStringList{"site", "show", "--db", "DB"} << "there is no site database";
    QTest::newRow("CSV and JSON") << QStringList{"--json", "site", "show", "--db", "DB", "--csv"} << "--csv and --json";
    // NEWER becomes a file whose user_version is 9.
    QTest::newRow("newer file") << QStringList{"site", "show", "--db", "NEWER"} << "newer than this program's";
    // A station list containing 12 is refused, with a message naming --stations.
    QTest::newRow("bad station list") << QStringList{"--sim", "site", "survey", "--db", "DB", "--stations", "12,1234"}
                                      << "--stations";
    // A non-numeric --low-voltage is reported, not the newer file, so the option is checked before
    // the database is opened.
    QTest::newRow("low voltage not a number") << QStringList{"site", "show", "--db", "NEWER", "--low-voltage", "low"}
                                              << "--low-voltage";
}

void TestSite::siteCommandRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString newer = dir.filePath(QStringLiteral("newer.sqlite"));
    // Made for every row, whether or not the row uses NEWER.
    prepareFile(newer, {QStringLiteral("PRAGMA user_version = 9")});
    args.replaceInStrings(QStringLiteral("NEWER"), newer);
    // Only an argument that is exactly DB is replaced; the anchored pattern leaves --db untouched.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), dir.filePath(QStringLiteral("site.sqlite")));
    const Run run = runCli(args);
    QVERIFY(run.finished);
    // Every refusal exits with code 64 and explains itself on stderr.
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
}

// A QtTest main that needs no GUI application.
QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
