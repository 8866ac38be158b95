// parklink-gateway under a crowd: simulated stations report (heartbeat and
// time request) every 100 ms through one gateway into a local mosquitto
// broker, while subscribers count what arrives. Figures: reports sent and
// answered (as the simulator counts them), publications by topic as a
// back-end receives them, the station states at QoS 1 (every station seen
// online, with its heartbeat, and offline after the end), the gateway's own
// counters, and its CPU share and resident size after 10 s and 30 s. Each
// station has a node whose space changes every 3 s; how long each change
// took from the gateway to the back-end (its `time` to its arrival) is
// reported as a median and 99th percentile, with whether the gateway said
// it was overloaded.
//
// The outage run: nodes change every 2 s while the broker is stopped for
// 60 s, and the gateway is killed (SIGKILL) and started again halfway
// through; a back-end with a persistent session counts, node by node,
// whether every change the gateways took arrived once and in order.
//
//   bench_gateway [STATIONS [SECONDS]]      (default 1000 stations, 30 s)
//   bench_gateway outage [NODES]            (default 200 nodes)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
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
    Subscriber(quint16 port, const QString &topic, const QString &format, std::function<void(const QByteArray &)> take,
               const QStringList &extra = {})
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
        process.start(QStringLiteral("mosquitto_sub"),
                      QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                                  QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), topic, QStringLiteral("-F"), format}
                          + extra);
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

// A node's space changing every `periodMs` from `firstMs` to `endMs`, as
// the simulator's --parking takes it; the states in order.
QString parkingScript(const QString &node, int firstMs, int periodMs, int endMs, QStringList *states)
{
    QStringList steps;
    for (int at = firstMs, i = 0; at < endMs; at += periodMs, ++i) {
        const QString state = i % 2 == 0 ? QStringLiteral("occupied") : QStringLiteral("free");
        steps << QStringLiteral("%1@%2").arg(state).arg(at);
        if (states != nullptr)
            *states << state;
    }
    return node + QLatin1Char('=') + steps.join(QLatin1Char(','));
}

QString stationId(int i)
{
    return QString::number(i, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

QString nodeId(int i)
{
    return QString::number(0x0C0000 + i, 16).rightJustified(6, QLatin1Char('0')).toUpper();
}

double percentile(QList<qint64> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values.at(qMin(values.size() - 1, int(share * values.size()))));
}

// The broker keeps whatever a slow subscriber has not taken yet at QoS 1;
// a persistent one also keeps a back-end's session across its own restart.
QProcess *startBroker(const QTemporaryDir &dir, quint16 port, bool persistent)
{
    QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nmax_queued_messages 1000000\n").arg(port).toUtf8());
    conf.write(persistent ? QStringLiteral("persistence true\npersistence_location %1/\n").arg(dir.path()).toUtf8()
                          : QByteArray("persistence false\n"));
    conf.close();
    auto *broker = new QProcess;
    broker->setStandardOutputFile(QProcess::nullDevice());
    broker->setStandardErrorFile(QProcess::nullDevice());
    broker->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    if (!waitForPort(port)) {
        std::fprintf(stderr, "bench_gateway: mosquitto did not start\n");
        std::exit(1);
    }
    return broker;
}

// The parking changes a gateway's log says it took, node by node.
void takenChanges(const QString &logFile, QHash<QString, QStringList> *taken)
{
    QFile log(logFile);
    log.open(QIODevice::ReadOnly);
    for (const QByteArray &line : log.readAll().split('\n')) {
        const int at = line.indexOf("parklink.gateway.states: node ");
        if (at < 0)
            continue;
        const QList<QByteArray> words = line.mid(at).split(' ');
        // "parklink.gateway.states: node ID via station ID: TEXT"
        if (words.size() < 7)
            continue;
        const QString text = QString::fromUtf8(words.at(6));
        (*taken)[QString::fromLatin1(words.at(2))] << (text == QStringLiteral("无车") ? QStringLiteral("free") : QStringLiteral("occupied"));
    }
}

int outage(const QString &gatewayProgram, const QString &simProgram, int nodes)
{
    const int nodesPerStation = 10;
    const int endMs = 95000;
    QTemporaryDir dir;
    const quint16 brokerPort = freePort();
    std::unique_ptr<QProcess> broker(startBroker(dir, brokerPort, true));
    QHash<QString, QStringList> received;
    qint64 duplicates = 0;
    Subscriber backend(brokerPort, QStringLiteral("parklink/node/+/parking"), QStringLiteral("%p"), [&](const QByteArray &payload) {
        const QJsonObject change = QJsonDocument::fromJson(payload).object();
        received[change.value(QStringLiteral("node")).toString()] << change.value(QStringLiteral("state")).toString();
    }, {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("bench-backend")});
    waitMs(500);

    const quint16 stationPort = freePort();
    const QStringList gatewayArgs{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                  QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(brokerPort),
                                  QStringLiteral("--name"), QStringLiteral("bench"),
                                  QStringLiteral("--state-dir"), dir.filePath(QStringLiteral("state"))};
    auto startGateway = [&](const QString &log) {
        auto *gateway = new QProcess;
        gateway->setStandardOutputFile(QProcess::nullDevice());
        gateway->setStandardErrorFile(dir.filePath(log));
        gateway->start(gatewayProgram, gatewayArgs);
        waitForPort(stationPort);
        return gateway;
    };
    std::unique_ptr<QProcess> gateway(startGateway(QStringLiteral("gateway1.log")));
    QStringList simArgs{QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                        QStringLiteral("--report-period"), QStringLiteral("5000"), QStringLiteral("--node-heartbeat"),
                        QStringLiteral("0"), QStringLiteral("-q")};
    QStringList scripted;
    for (int i = 0; i < nodes; ++i) {
        const QString station = stationId(1 + i / nodesPerStation);
        if (i % nodesPerStation == 0)
            simArgs << QStringLiteral("--station") << station;
        simArgs << QStringLiteral("--node") << QStringLiteral("%1@%2").arg(nodeId(i), station)
                << QStringLiteral("--parking") << parkingScript(nodeId(i), 2000 + (i * 37) % 2000, 2000, endMs, i == 0 ? &scripted : nullptr);
    }
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(simProgram, simArgs);
    QElapsedTimer clock;
    clock.start();
    std::printf("== parklink-gateway outage: %d nodes behind %d stations changing every 2 s for %d s\n", nodes,
                (nodes + nodesPerStation - 1) / nodesPerStation, endMs / 1000);

    waitMs(int(10000 - clock.elapsed()));
    stop(*broker);
    std::printf("%5.1f s: broker stopped\n", clock.elapsed() / 1000.0);
    waitMs(int(40000 - clock.elapsed()));
    ::kill(pid_t(gateway->processId()), SIGKILL);
    gateway->waitForFinished();
    gateway.reset(startGateway(QStringLiteral("gateway2.log")));
    std::printf("%5.1f s: gateway killed and started again\n", clock.elapsed() / 1000.0);
    waitMs(int(70000 - clock.elapsed()));
    broker.reset(startBroker(dir, brokerPort, true));
    std::printf("%5.1f s: broker back\n", clock.elapsed() / 1000.0);
    sim.waitForFinished(int(endMs + 5000 - clock.elapsed()));
    stop(sim);

    QHash<QString, QStringList> taken;
    auto settled = [&] {
        taken.clear();
        takenChanges(dir.filePath(QStringLiteral("gateway1.log")), &taken);
        takenChanges(dir.filePath(QStringLiteral("gateway2.log")), &taken);
        for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
            if (received.value(it.key()).size() < it.value().size())
                return false;
        }
        return true;
    };
    const bool drained = waitUntil(settled, DRAIN_LIMIT_MS);
    stop(*gateway);
    qint64 takenCount = 0, delivered = 0, missing = 0, disordered = 0, nodesExact = 0;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        const QStringList &got = received.value(it.key());
        takenCount += it.value().size();
        delivered += got.size();
        if (got == it.value()) {
            ++nodesExact;
            continue;
        }
        if (got.size() > it.value().size())
            duplicates += got.size() - it.value().size();
        else if (got.size() < it.value().size())
            missing += it.value().size() - got.size();
        else
            ++disordered;
    }
    std::printf("scripted per node: %d changes; taken by the gateways: %lld; received by the back-end: %lld\n",
                int(scripted.size()), takenCount, delivered);
    std::printf("nodes whose changes arrived exactly once and in order: %lld of %d; missing %lld, extra %lld, "
                "out of order %lld nodes%s\n", nodesExact, int(taken.size()), missing, duplicates, disordered,
                drained ? "" : " (gave up waiting)");
    stop(*broker);
    return nodesExact == taken.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/");
    if (argc > 1 && QByteArray(argv[1]) == "outage")
        return outage(bin + QStringLiteral("gateway/parklink-gateway"), bin + QStringLiteral("sim/parklink-sim"),
                      argc > 2 ? QByteArray(argv[2]).toInt() : 200);
    const int stations = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    const QString gatewayProgram = bin + QStringLiteral("gateway/parklink-gateway");
    const QString simProgram = bin + QStringLiteral("sim/parklink-sim");

    QTemporaryDir dir;
    const quint16 brokerPort = freePort();
    std::unique_ptr<QProcess> broker(startBroker(dir, brokerPort, false));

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
    QList<qint64> lagsMs;
    Subscriber parking(brokerPort, QStringLiteral("parklink/node/+/parking"), QStringLiteral("%p"), [&](const QByteArray &payload) {
        const QJsonObject change = QJsonDocument::fromJson(payload).object();
        const QDateTime at = QDateTime::fromString(change.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        lagsMs << at.msecsTo(QDateTime::currentDateTimeUtc());
    });
    QJsonObject lastStats;
    bool everOverloaded = false;
    Subscriber stats(brokerPort, QStringLiteral("parklink/gateway/bench/stats"), QStringLiteral("%p"), [&](const QByteArray &payload) {
        lastStats = QJsonDocument::fromJson(payload).object();
        everOverloaded = everOverloaded || lastStats.value(QStringLiteral("overloaded")).toBool();
    });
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
    for (int i = 1; i <= stations; ++i) {
        simArgs << QStringLiteral("--station") << stationId(i) << QStringLiteral("--node")
                << QStringLiteral("%1@%2").arg(nodeId(i), stationId(i)) << QStringLiteral("--parking")
                << parkingScript(nodeId(i), 3000 + (i * 7) % 3000, 3000, (seconds + 60) * 1000, nullptr);
    }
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
    std::printf("parking changes at the back-end: %d, from the gateway in %.0f ms (median), %.0f ms (99th percentile), "
                "%.0f ms (most); the gateway said it was overloaded: %s\n",
                int(lagsMs.size()), percentile(lagsMs, 0.5), percentile(lagsMs, 0.99), percentile(lagsMs, 1.0),
                everOverloaded ? "yes" : "no");
    std::printf("QoS 1 station states received: %lld; stations seen online %d, with heartbeat %d, offline %d of %d%s\n",
                states, int(online.size()), int(withHeartbeat.size()), int(offline.size()), stations,
                drained ? "" : " (offline states missing)");
    stop(*broker);
    // A crowd the simulator cannot drive in time is a figure, not a failure;
    // a lost station state is.
    return drained ? 0 : 1;
}
