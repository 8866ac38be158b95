// The TCP server under a crowd of reporting stations while tasks run.

#include <QtTest>

#include <QHash>

#include "connection/ktconnectionmanager.h"
#include "connection/kttcpserver.h"
#include "connrecorder.h"
#include "core/device/blockreader.h"
#include "core/device/devicemanager.h"
#include "core/task/readcachetask.h"
#include "core/task/readtask.h"
#include "core/task/zivavovada.h"
#include "faketransport.h"
#include "loadprobe.h"
#include "simulator.h"

#if defined(__SANITIZE_ADDRESS__)
// Freed memory waits in the address sanitizer's quarantine (256 MiB by
// default) before it is reused, which would look like growth here; a small
// quarantine lets the resident size show what the code really keeps.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

namespace {

const int STATIONS = 200;
const int REPORT_PERIOD_MS = 100;
const int LOAD_MS = 30000;
const int FIRST_MEMORY_MS = 10000;
const int TASK_LIMIT_MS = 15000;
const int CONNECT_LIMIT_MS = 60000;

bool isReportCode(unsigned char code)
{
    return code == 0x10 || code == 0x11 || code == 0x12;
}

QString stationId(int index)
{
    return QStringLiteral("%1").arg(0x1000 + index, 4, 16, QLatin1Char('0')).toUpper();
}

SimConfig crowd(quint16 serverPort)
{
    SimConfig config;
    QString error;
    for (int i = 0; i < STATIONS; ++i)
        config.addDevice(DEVICE_STATION, stationId(i), &error);
    config.tcpConnect = QStringLiteral("127.0.0.1:%1").arg(serverPort);
    config.reportPeriodMs = REPORT_PERIOD_MS;
    config.nodeHeartbeatMs = 0;
    config.verbosity = 0;
    config.seed = 10;
    return config;
}

// Checks on the host side that each station report is answered at once, to
// the connection it came from, with its code and sequence byte.
class AnswerCheck : public QObject
{
public:
    explicit AnswerCheck(KTConnectionManager *manager)
    {
        connect(manager, &KTConnectionManager::sigConnectionCome, this,
                [this](ConnectionType, const QString &key) { connected.insert(key); });
        connect(manager, &KTConnectionManager::sigFrameCome, this,
                [this](ConnectionType, const QString &key, const FrameStruct &frame) {
                    if (!frame.longFormat || !isReportCode(frame.code))
                        return;
                    ++reports;
                    if (awaited.contains(key))
                        ++unanswered;
                    awaited.insert(key, reportKey(frame.code, frame.data));
                });
        connect(manager, &KTConnectionManager::sigDataSent, this,
                [this](ConnectionType, const QString &key, const QByteArray &data) {
                    const auto code = BlockReader::byteAt(data, 5);
                    if (data.size() < 9 || !isReportCode(code))
                        return;
                    if (awaited.take(key) != reportKey(code, data.mid(9)))
                        ++misdirected;
                });
    }

    static int reportKey(unsigned char code, const QByteArray &data)
    {
        return code << 8 | BlockReader::byteAt(data, 0);
    }

    QSet<QString> connected;
    QHash<QString, int> awaited; // per connection, the report not yet answered
    int reports = 0;
    int unanswered = 0;
    int misdirected = 0;
};

} // namespace

class TestLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void backlogWorkedOffInOnePoll();
    void crowdOfStationsWhileTasksRun();
};

void TestLoad::initTestCase()
{
    // A task's start and end lines, thousands of times over.
    QLoggingCategory::setFilterRules(QStringLiteral("parklink.*.info=false"));
}

void TestLoad::cleanup()
{
    loadResetService();
}

// Reports queued in front of a task's reply are all worked off in the next
// poll; the reply does not wait one poll for each of them.
void TestLoad::backlogWorkedOffInOnePoll()
{
    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *manager = service->getConnectionManager();
    auto *link = new FakeTransport(CONNECTION_TCP_SERVER);
    manager->setConn(link);
    QVERIFY(manager->open());
    QSignalSpy finished(service, &ZIVAvovada::taskFinished);
    Device *station = service->getDeviceManager()->getStation(QStringLiteral("1234"));
    service->addTask(new ReadCacheTask(station, 1024, 4));
    QTRY_COMPARE(link->sent.size(), 1);

    QByteArray burst;
    for (int i = 0; i < 2000; ++i)
        burst += FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("5678"), 0x12, QByteArray(1, char(i)));
    burst += FakeTransport::deviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x52,
                                        QByteArray::fromHex("0004000004 01020304"));
    link->receive(burst);
    service->run();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<BaseTask *>()->getState(), int(STATE_DONE));
}

// 200 stations report every 100 ms for 30 s while tasks read one of them back
// to back: every report is answered to its sender, every task completes and
// memory stays flat.
void TestLoad::crowdOfStationsWhileTasksRun()
{
    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *manager = service->getConnectionManager();
    auto *server = new KTTcpServer;
    server->setAddress(QStringLiteral("127.0.0.1"));
    server->setPort(connFreeTcpPort());
    manager->setConn(server);
    QVERIFY(manager->open());
    AnswerCheck check(manager);

    const SimConfig config = crowd(static_cast<quint16>(server->getPort()));
    QCOMPARE(config.validate(), QString());
    Simulator simulator(config);
    QVERIFY2(simulator.start(), qPrintable(simulator.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(check.connected.size(), STATIONS, CONNECT_LIMIT_MS);

    Device *target = service->getDeviceManager()->getStation(stationId(STATIONS / 2));
    QElapsedTimer clock;
    clock.start();
    qint64 peakAtFirstMark = -1;
    int tasks = 0;
    while (clock.elapsed() < LOAD_MS) {
        const LoadTaskEnd end = loadRunTask(new ReadTask(target), TASK_LIMIT_MS);
        QVERIFY2(end.finished && end.state == STATE_DONE,
                 qPrintable(QStringLiteral("task %1 ended in state %2: %3").arg(tasks).arg(end.state).arg(end.content)));
        ++tasks;
        if (peakAtFirstMark < 0 && clock.elapsed() >= FIRST_MEMORY_MS)
            peakAtFirstMark = loadStatusKb("VmHWM");
    }
    const qint64 peakAtEnd = loadStatusKb("VmHWM");
    // What the stations found missing or wrong so far; answers to the last
    // reports are still under way and only checked on the host side.
    const QStringList problems = simulator.problems();
    simulator.stop();

    qInfo("%d tasks, %d reports, peak resident size %lld KiB at 10 s and %lld KiB at 30 s", tasks,
          check.reports, peakAtFirstMark, peakAtEnd);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 5).join(QLatin1Char('\n'))));
    QCOMPARE(check.misdirected, 0);
    QCOMPARE(check.unanswered, 0);
    // Each station sends a heartbeat and a time request every period.
    QVERIFY(check.reports > STATIONS * 2 * (LOAD_MS / REPORT_PERIOD_MS) / 2);
    QVERIFY(peakAtFirstMark > 0);
    QVERIFY2(peakAtEnd <= peakAtFirstMark * 11 / 10, "memory kept growing under load");
}

QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
