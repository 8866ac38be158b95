// The TCP server under a crowd of reporting stations while tasks run.

#include <QtTest>

#include <QHash>

#include <algorithm>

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
#include "simfixture.h"
#include "simulator.h"

namespace {

const int STATIONS = 200;
const int REPORT_PERIOD_MS = 100;
const int LOAD_MS = 10000;
const int TASK_LIMIT_MS = 60000;
const int CONNECT_LIMIT_MS = 60000;
// How long the answers to the reports received so far may take to go out
// once the load ends; a busy machine is slow, not wrong.
const int DRAIN_LIMIT_MS = 60000;
// The simulator's longest wait for an answer: lateness is never counted here.
const int ANSWER_TIMEOUT_MS = 600000;

bool isReportCode(unsigned char code)
{
    return code == 0x10 || code == 0x11 || code == 0x12;
}

SimConfig crowd(quint16 serverPort)
{
    SimConfig config = simCrowdConfig(STATIONS, serverPort, REPORT_PERIOD_MS);
    config.answerTimeoutMs = ANSWER_TIMEOUT_MS;
    return config;
}

// Checks on the host side that each station report is answered, to the
// connection it came from, with its code and sequence byte, however late.
class AnswerCheck : public QObject
{
public:
    explicit AnswerCheck(KTConnectionManager *manager)
    {
        connect(manager, &KTConnectionManager::sigConnectionCome, this,
                [this](ConnectionType, const QString &key) { connected.insert(key); });
        connect(manager, &KTConnectionManager::sigFrameCome, this,
                [this](ConnectionType, const QString &key, const FrameStruct &frame) {
                    if (frame.longFormat && isReportCode(frame.code))
                        awaited[key].append({reportKey(frame.code, frame.data), ++reports});
                });
        connect(manager, &KTConnectionManager::sigDataSent, this,
                [this](ConnectionType, const QString &key, const QByteArray &data) {
                    const auto code = BlockReader::byteAt(data, 5);
                    if (data.size() < 9 || !isReportCode(code))
                        return;
                    QList<Report> &open = awaited[key];
                    const int answer = reportKey(code, data.mid(9));
                    const auto match = std::find_if(open.begin(), open.end(),
                                                    [answer](const Report &r) { return r.key == answer; });
                    if (match == open.end())
                        ++misdirected;
                    else
                        open.erase(match);
                });
    }

    static int reportKey(unsigned char code, const QByteArray &data)
    {
        return code << 8 | BlockReader::byteAt(data, 0);
    }

    // Reports among the first `count` received that are still unanswered.
    int unansweredOf(int count) const
    {
        int open = 0;
        for (const QList<Report> &reportsOfOne : awaited) {
            open += int(std::count_if(reportsOfOne.begin(), reportsOfOne.end(),
                                      [count](const Report &r) { return r.number <= count; }));
        }
        return open;
    }

    struct Report {
        int key;
        int number;      // counts the reports received, from 1
    };

    QSet<QString> connected;
    QHash<QString, QList<Report>> awaited; // per connection, in the order received
    int reports = 0;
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

// 200 stations report every 100 ms for 10 s while tasks read one of them
// back to back: every report is answered to its sender with its own code
// and sequence byte, and every task ends with the station's parameters.
// Only lost or wrong answers count; how fast they come is the bench's.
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

    const QString targetId = simCrowdStationId(STATIONS / 2);
    Device *target = service->getDeviceManager()->getStation(targetId);
    QElapsedTimer clock;
    clock.start();
    int tasks = 0;
    int done = 0;
    while (clock.elapsed() < LOAD_MS) {
        const LoadTaskEnd end = loadRunTask(new ReadTask(target), TASK_LIMIT_MS);
        // A task may run out of time on a crowded machine; it must still
        // end, and what it reads must be the station's own.
        QVERIFY2(end.finished && (end.state == STATE_DONE || end.state == STATE_TIMEOUT),
                 qPrintable(QStringLiteral("task %1 ended in state %2: %3").arg(tasks).arg(end.state).arg(end.content)));
        if (end.state == STATE_DONE) {
            QVERIFY2(end.content.contains(QStringLiteral("基站ID：0x") + targetId), qPrintable(end.content));
            ++done;
        }
        ++tasks;
    }
    const int received = check.reports;
    QTRY_COMPARE_WITH_TIMEOUT(check.unansweredOf(received), 0, DRAIN_LIMIT_MS);
    const QStringList problems = simulator.problems();
    simulator.stop();

    qInfo("%d tasks, %d of them done, %d reports", tasks, done, check.reports);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 5).join(QLatin1Char('\n'))));
    QCOMPARE(check.misdirected, 0);
    QVERIFY(done > 0);
    // Each station has at least registered.
    QVERIFY(received >= STATIONS);
}

QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
