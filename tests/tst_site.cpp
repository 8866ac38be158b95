// The site database: files created, reopened, upgraded and refused; what a
// survey stores about devices and tasks, and the queries over it.

#include <QtTest>

#include <QSqlQuery>
#include <QTemporaryDir>

#include "sitedatabase.h"
#include "taskresult.h"
#include "core/task/basetask.h"

namespace {

const QDateTime T0 = QDateTime(QDate(2026, 12, 13), QTime(13, 5, 1, 123), Qt::UTC);

// Runs statements on a file through a connection of the test's own, as
// another program (or an older parklink) would have left it.
void prepareFile(const QString &fileName, const QStringList &statements)
{
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        database.setDatabaseName(fileName);
        QVERIFY(database.open());
        QSqlQuery query(database);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
}

QVariant scalar(const SiteDatabase &site, const QString &statement)
{
    QSqlQuery query(site.connection());
    if (!query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

DeviceSighting sighting(DeviceType kind, const QString &id, const QDateTime &time)
{
    DeviceSighting seen;
    seen.kind = kind;
    seen.id = id;
    seen.time = time;
    return seen;
}

QStringList ids(const QList<SiteDevice> &devices)
{
    QStringList found;
    for (const SiteDevice &device : devices)
        found << device.kind + QLatin1Char(':') + device.id;
    return found;
}

} // namespace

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
};

void TestSite::freshFileKeepsWhatWasRecordedAcrossReopen()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("site.sqlite"));
    {
        SiteDatabase site;
        QVERIFY2(site.open(fileName), qPrintable(site.lastError()));
        QCOMPARE(scalar(site, QStringLiteral("PRAGMA user_version")).toInt(), SiteDatabase::SCHEMA_VERSION);
        QCOMPARE(scalar(site, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        DeviceSighting station = sighting(DEVICE_STATION, QStringLiteral("1234"), T0);
        station.appVersion = QStringLiteral("V2.3");
        station.voltage = 12.1;
        QVERIFY(site.recordParameters(station, QJsonObject{{QStringLiteral("heartbeat"), 120}}));
        QVERIFY(site.recordState(station, QJsonObject{{QStringLiteral("voltage"), 12.1}}));
        QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("0A1B2C")}, T0));
        TaskResult result;
        result.command = QStringLiteral("write");
        result.kind = DEVICE_STATION;
        result.deviceId = QStringLiteral("1234");
        result.state = STATE_DONE;
        result.content = QStringLiteral("写参数成功");
        QCOMPARE(site.recordTask(result, QStringLiteral("heartbeat=120"), T0), qint64(1));
    }
    SiteDatabase site;
    QVERIFY2(site.open(fileName), qPrintable(site.lastError()));
    QCOMPARE(scalar(site, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    const QList<SiteDevice> devices = site.devices();
    QCOMPARE(ids(devices), QStringList({QStringLiteral("station:1234"), QStringLiteral("node:0A1B2C")}));
    const SiteDevice &station = devices.at(0);
    QCOMPARE(station.appVersion, QStringLiteral("V2.3"));
    QCOMPARE(station.voltage, 12.1);
    QCOMPARE(station.firstSeen, T0);
    QCOMPARE(station.lastSeen, T0);
    QCOMPARE(station.parameters.value(QStringLiteral("heartbeat")).toInt(), 120);
    QCOMPARE(station.parametersRead, T0);
    QCOMPARE(station.state.value(QStringLiteral("voltage")).toDouble(), 12.1);
    QCOMPARE(station.stateRead, T0);
    QSqlQuery task(site.connection());
    QVERIFY(task.exec(QStringLiteral("SELECT time, kind, id, command, written, state, content, campaign FROM tasks")));
    QVERIFY(task.next());
    QCOMPARE(task.value(0).toString(), QStringLiteral("2026-12-13T13:05:01.123Z"));
    QCOMPARE(task.value(1).toString(), QStringLiteral("station"));
    QCOMPARE(task.value(3).toString(), QStringLiteral("write"));
    QCOMPARE(task.value(4).toString(), QStringLiteral("heartbeat=120"));
    QCOMPARE(task.value(5).toString(), QStringLiteral("STATE_DONE"));
    QCOMPARE(task.value(6).toString(), QStringLiteral("写参数成功"));
    QVERIFY(task.value(7).isNull());
}

void TestSite::refusesFilesItCannotUse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("problem");
    QTest::newRow("newer schema") << QByteArray() << QStringList{QStringLiteral("PRAGMA user_version = 2")}
                                  << QStringLiteral("has schema version 2, newer than this program's 1");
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
    prepareFile(fileName, statements);
    const QByteArray before = [&] {
        QFile f(fileName);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    SiteDatabase site;
    QVERIFY(!site.open(fileName));
    QVERIFY2(site.lastError().contains(problem), qPrintable(site.lastError()));
    QVERIFY(!site.isOpen());
    QFile after(fileName);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

// A file of version 0 is what SQLite creates empty, or one that another
// program wrote: its own tables stay.
void TestSite::upgradesAnOlderFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("site.sqlite"));
    prepareFile(fileName, {QStringLiteral("CREATE TABLE notes (text TEXT)"),
                           QStringLiteral("INSERT INTO notes VALUES ('gate 3 closed')")});
    SiteDatabase site;
    QVERIFY2(site.open(fileName), qPrintable(site.lastError()));
    QCOMPARE(scalar(site, QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QCOMPARE(scalar(site, QStringLiteral("SELECT COUNT(*) FROM notes")).toInt(), 1);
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
        QVERIFY(!site.open(fileName));
        QVERIFY2(site.lastError().contains(QStringLiteral("from version 0 to 1")), qPrintable(site.lastError()));
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    database.setDatabaseName(fileName);
    QVERIFY(database.open());
    QCOMPARE(database.tables(), QStringList{QStringLiteral("tasks")});
    QSqlQuery query(database);
    QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    QCOMPARE(query.value(0).toInt(), 0);
    query.finish();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TestSite::textsStoredVerbatim_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("it's \"V1\"");
    QTest::newRow("SQL") << QStringLiteral("x'); DROP TABLE devices; --");
    QTest::newRow("wildcards") << QStringLiteral("%_*?");
    QTest::newRow("Chinese and newline") << QStringLiteral("版本\n2");
}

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
    QVERIFY(site.recordNodeList(text, {text}, T0));
    DeviceSelection selection;
    selection.kind = QStringLiteral("node");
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
    QVERIFY(site.recordSighting(first));
    // A heartbeat later: a voltage, no version, heard directly.
    DeviceSighting later = sighting(DEVICE_NODE, id, T0.addSecs(60));
    later.station = QStringLiteral("");
    later.voltage = 3.4;
    QVERIFY(site.recordSighting(later));
    // A frame older than what is stored, read late, moves nothing back.
    DeviceSighting stale = sighting(DEVICE_NODE, id, T0.addSecs(30));
    stale.voltage = 3.0;
    QVERIFY(site.recordSighting(stale));

    const QList<SiteDevice> found = site.devices();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).station, QString());
    QCOMPARE(found.at(0).appVersion, QStringLiteral("V1.2"));
    QCOMPARE(found.at(0).voltage, 3.4);
    QCOMPARE(found.at(0).firstSeen, T0);
    QCOMPARE(found.at(0).lastSeen, T0.addSecs(60));
}

void TestSite::nodeListReplacesTheOneRead()
{
    QTemporaryDir dir;
    SiteDatabase site;
    QVERIFY(site.open(dir.filePath(QStringLiteral("site.sqlite"))));
    QVERIFY(site.recordSighting(sighting(DEVICE_NODE, QStringLiteral("000002"), T0)));
    QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("000001"), QStringLiteral("000002")}, T0));
    QVERIFY(site.recordNodeList(QStringLiteral("1234"), {QStringLiteral("000002"), QStringLiteral("000003")}, T0));
    QCOMPARE(site.nodeList(QStringLiteral("1234")), QStringList({QStringLiteral("000002"), QStringLiteral("000003")}));
    QVERIFY(site.recordNodeList(QStringLiteral("1234"), {}, T0));
    QVERIFY(site.nodeList(QStringLiteral("1234")).isEmpty());

    // Listed nodes stay known; the heard one keeps its times.
    const QList<SiteDevice> nodes = site.devices();
    QCOMPARE(ids(nodes), QStringList({QStringLiteral("node:000001"), QStringLiteral("node:000002"),
                                      QStringLiteral("node:000003")}));
    QVERIFY(!nodes.at(0).firstSeen.isValid());
    QCOMPARE(nodes.at(0).station, QStringLiteral("1234"));
    QCOMPARE(nodes.at(1).firstSeen, T0);
}

void TestSite::selections_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("stations");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{QStringLiteral("station:1234"), QStringLiteral("station:5678"), QStringLiteral("node:000001"),
                          QStringLiteral("node:000002"), QStringLiteral("node:000003"), QStringLiteral("dtu:00A001")};
    QTest::newRow("everything") << QString() << QStringList() << QString() << QStringList() << all;
    QTest::newRow("nodes") << QStringLiteral("node") << QStringList() << QString() << QStringList()
                           << QStringList(all.mid(2, 3));
    QTest::newRow("a station and its nodes") << QString() << QStringList{QStringLiteral("1234")} << QString()
                                             << QStringList()
                                             << QStringList{all.at(0), all.at(2), all.at(3)};
    QTest::newRow("nodes of two stations, a version")
        << QStringLiteral("node") << QStringList{QStringLiteral("1234"), QStringLiteral("5678")} << QStringLiteral("V1")
        << QStringList() << QStringList{all.at(2), all.at(4)};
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
    const Entry entries[] = {
        {DEVICE_DTU, "00A001", "", "V1"},        {DEVICE_NODE, "000003", "5678", "V1"},
        {DEVICE_NODE, "000002", "1234", "V2"},   {DEVICE_NODE, "000001", "1234", "V1"},
        {DEVICE_STATION, "5678", nullptr, "V1"}, {DEVICE_STATION, "1234", nullptr, "V1"},
    };
    for (const Entry &entry : entries) {
        DeviceSighting seen = sighting(entry.kind, QLatin1String(entry.id), T0);
        seen.station = entry.station ? QLatin1String(entry.station) : QString();
        seen.appVersion = QLatin1String(entry.version);
        QVERIFY(site.recordSighting(seen));
    }
    DeviceSelection selection;
    selection.kind = kind;
    selection.stations = stations;
    selection.appVersion = version;
    selection.ids = ids;
    QCOMPARE(::ids(site.devices(selection)), expected);
}

QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
