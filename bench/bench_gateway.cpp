// parklink-gateway under a crowd: simulated stations report (heartbeat and
// time request) every 100 ms through one gateway into a local mosquitto
// broker, while subscribers count what arrives. Figures: reports sent and
// answered (as the simulator counts them), publications by topic as a
// back-end receives them, the station states at QoS 1 (every station seen
// online, with its heartbeat, and offline after the end), the gateway's own
// counters, and its CPU share and resident size after 10 s and 30 s.
//
//   bench_gateway [STATIONS [SECONDS]]      (default 1000 stations, 30 s)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

const int REPORT_PERIOD_MS = 100;
const int SETTLE_LIMIT_MS = 60000;
const int DRAIN_LIMIT_MS = 30000;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void waitMs(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        waitMs(50);
    }
    return true;
}

bool waitForPort(quint16 port)
{
    return waitUntil([port] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }, 10000);
}

// CPU seconds and resident kilobytes of a process, from /proc.
struct Usage {
    double cpuSeconds = 0;
    long rssKb = 0;
};

Usage usageOf(qint64 pid)
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // Fields after the command name, which ends with the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            usage.cpuSeconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                usage.rssKb = line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return usage;
}

// A mosquitto_sub of the bench, handing each line to `take`.
class Subscriber
{
public:
    Subscriber(quint16 port, const QString &topic, const QString &format, std::function<void(const QByteArray &)> take)
        : take(std::move(take))
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            pending += process.readAllStandardOutput();
            int end;
            int from = 0;
            while ((end = pending.indexOf('\n', from)) >= 0) {
                this->take(pending.mid(from, end - from));
                from = end + 1;
            }
            pending.remove(0, from);
        });
        process.start(QStringLiteral("mosquitto_sub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                         QString::number(port), QStringLiteral("-q"), QStringLiteral("1"),
                                                         QStringLiteral("-t"), topic, QStringLiteral("-F"), format});
        process.waitForStarted();
    }
    ~Subscriber()
    {
        process.terminate();
        process.waitForFinished(5000);
    }

private:
    QProcess process;
    QByteArray pending;
    std::function<void(const QByteArray &)> take;
};

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int stations = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/");
    const QString gatewayProgram = bin + QStringLiteral("gateway/parklink-gateway");
    const QString simProgram = bin + QStringLiteral("sim/parklink-sim");

    // The broker keeps whatever a slow subscriber has not taken yet at QoS 1.
    QTemporaryDir dir;
    const quint16 brokerPort = freePort();
    QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                              "max_queued_messages 1000000\n").arg(brokerPort).toUtf8());
    conf.close();
    QProcess broker;
    broker.setStandardOutputFile(QProcess::nullDevice());
    broker.setStandardErrorFile(QProcess::nullDevice());
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    if (!waitForPort(brokerPort)) {
        std::fprintf(stderr, "bench_gateway: mosquitto did not start\n");
        return 1;
    }

    QHash<QString, qint64> byTopic;
    qint64 received = 0;
    Subscriber all(brokerPort, QStringLiteral("parklink/#"), QStringLiteral("%t"), [&](const QByteArray &topic) {
        ++received;
        const QList<QByteArray> levels = topic.split('/');
        const QString kind = levels.size() >= 4 && levels.at(1) == "frames"
            ? QStringLiteral("parklink/frames/%1/+").arg(QString::fromLatin1(levels.at(2)))
            : levels.size() >= 4 ? QStringLiteral("parklink/%1/+/%2").arg(QString::fromLatin1(levels.at(1)), QString::fromLatin1(levels.at(3)))
                                 : QString::fromLatin1(topic);
        ++byTopic[kind];
    });
    QSet<QString> online, withHeartbeat, offline;
    qint64 states = 0;
    Subscriber stationStates(brokerPort, QStringLiteral("parklink/station/+/status"), QStringLiteral("%p"), [&](const QByteArray &payload) {
        ++states;
        const QJsonObject status = QJsonDocument::fromJson(payload).object();
        const QString id = status.value(QStringLiteral("station")).toString();
        if (!status.value(QStringLiteral("online")).toBool())
            offline << id;
        else if (status.contains(QStringLiteral("heartbeat")))
            withHeartbeat << id;
        else
            online << id;
    });
    QJsonObject lastStats;
    Subscriber stats(brokerPort, QStringLiteral("parklink/gateway/bench/stats"), QStringLiteral("%p"),
                     [&](const QByteArray &payload) { lastStats = QJsonDocument::fromJson(payload).object(); });
    waitMs(500);

    const quint16 stationPort = freePort();
    QProcess gateway;
    gateway.setStandardOutputFile(QProcess::nullDevice());
    gateway.setStandardErrorFile(dir.filePath(QStringLiteral("gateway.log")));
    gateway.start(gatewayProgram, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                   QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(brokerPort),
                                   QStringLiteral("--name"), QStringLiteral("bench"), QStringLiteral("--frames"),
                                   QStringLiteral("--state-dir"), dir.filePath(QStringLiteral("state"))});
    if (!waitForPort(stationPort)) {
        std::fprintf(stderr, "bench_gateway: %s did not start\n", qPrintable(gatewayProgram));
        return 1;
    }

    QStringList simArgs{QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                        QStringLiteral("--report-period"), QString::number(REPORT_PERIOD_MS),
                        QStringLiteral("--node-heartbeat"), QStringLiteral("0"), QStringLiteral("-q")};
    for (int i = 1; i <= stations; ++i)
        simArgs << QStringLiteral("--station") << QString::number(i, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(simProgram, simArgs);

    std::printf("== parklink-gateway: %d stations reporting every %d ms for %d s\n", stations, REPORT_PERIOD_MS, seconds);
    QElapsedTimer settle;
    settle.start();
    const bool settled = waitUntil([&] { return withHeartbeat.size() >= stations; }, SETTLE_LIMIT_MS);
    std::printf("stations online with a heartbeat: %d of %d after %.1f s%s\n", int(withHeartbeat.size()), stations,
                settle.elapsed() / 1000.0, settled ? "" : " (gave up waiting)");

    const qint64 receivedAtStart = received;
    const Usage start = usageOf(gateway.processId());
    QElapsedTimer wall;
    wall.start();
    for (int mark : seconds > 10 ? QList<int>{10, seconds} : QList<int>{seconds}) {
        waitMs(int(mark * 1000 - wall.elapsed()));
        const Usage now = usageOf(gateway.processId());
        std::printf("after %2d s: gateway CPU %.0f %% of one core, resident %ld MiB; %.0f publications/s at the subscriber\n",
                    mark, 100.0 * (now.cpuSeconds - start.cpuSeconds) / (wall.elapsed() / 1000.0), now.rssKb / 1024,
                    double(received - receivedAtStart) / (wall.elapsed() / 1000.0));
    }

    stop(sim);
    const QByteArray simOutput = sim.readAll();
    const bool drained = waitUntil([&] { return offline.size() >= stations; }, DRAIN_LIMIT_MS);
    stop(gateway); // publishes its last counters
    waitUntil([&] { return !lastStats.isEmpty() && lastStats.value(QStringLiteral("connections")).toInt() == 0; }, 5000);
    waitMs(1000);

    // The simulator's closing line: frames in (answers), out (reports and
    // registrations), and the problems it found (missing or wrong answers).
    const QList<QByteArray> simLines = simOutput.trimmed().split('\n');
    std::printf("simulator: %s\n", simLines.last().constData());
    std::printf("gateway counters: %s\n", QJsonDocument(lastStats).toJson(QJsonDocument::Compact).constData());
    std::printf("received by the back-end: %lld publications\n", received);
    QStringList kinds = byTopic.keys();
    kinds.sort();
    for (const QString &kind : kinds)
        std::printf("  %-34s %lld\n", qPrintable(kind), byTopic.value(kind));
    std::printf("QoS 1 station states received: %lld; stations seen online %d, with heartbeat %d, offline %d of %d%s\n",
                states, int(online.size()), int(withHeartbeat.size()), int(offline.size()), stations,
                drained ? "" : " (offline states missing)");
    stop(broker);
    // A crowd the simulator cannot drive in time is a figure, not a failure;
    // a lost station state is.
    return drained ? 0 : 1;
}
