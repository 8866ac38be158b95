// parklink-gateway under a crowd: a thousand stations dial in and report
// (heartbeat and time request) every 100 ms through one gateway into a
// local mosquitto broker, once with raw frames off and once on, while
// back-ends count what arrives. The crowd is a lean generator in a thread
// of its own (prebuilt frames, answers counted, not checked), so that it
// keeps up where a simulator process cannot; how far it fell behind is a
// figure of its own. Each station forwards a node whose space changes every
// 3 s; each change is timed from the crowd to the gateway (its `time`) and
// on to the back-end, as a median, 99th percentile and most. Also: the
// gateway's CPU share and resident size, the broker's and the bench's own,
// the gateway's counters and the worst of its statistics (oldest state
// waiting, states queued, overloaded), and the station states at QoS 1
// (every station seen online, and offline after the end).
//
// The outage run: nodes change every 2 s while the broker is stopped for
// 60 s, and the gateway is killed (SIGKILL) and started again halfway
// through; a back-end with a persistent session counts, node by node,
// whether every change the gateways took arrived once and in order.
//
//   bench_gateway [STATIONS [SECONDS [frames|no-frames]]]
//                                           (default 1000 stations, 30 s, both)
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
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

#include "stationcrowd.h"
#include "../tests/support/freeport.h"

namespace {

const int REPORT_PERIOD_MS = 100;
const int SETTLE_LIMIT_MS = 60000;
const int DRAIN_LIMIT_MS = 30000;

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

// What the crowd run measures of one process: CPU share and resident size
// over the measured span.
struct Load {
    qint64 pid = 0;
    Usage start;

    void begin(qint64 processId)
    {
        pid = processId;
        start = usageOf(pid);
    }
    QString since(double seconds) const
    {
        const Usage now = usageOf(pid);
        return QStringLiteral("%1 % of a core, %2 MiB").arg(100.0 * (now.cpuSeconds - start.cpuSeconds) / seconds, 0, 'f', 0)
            .arg(now.rssKb / 1024);
    }
};

// A parking change on its way: when the crowd sent it, when the gateway
// took it (its `time`), when the back-end had it.
struct ChangeLags {
    QList<qint64> toGateway, toBackend, total;

    void add(qint64 sentMs, qint64 gatewayMs, qint64 arrivedMs)
    {
        toGateway << gatewayMs - sentMs;
        toBackend << arrivedMs - gatewayMs;
        total << arrivedMs - sentMs;
    }
    static QString figures(const QList<qint64> &lags)
    {
        return QStringLiteral("%1 / %2 / %3 ms").arg(percentile(lags, 0.5)).arg(percentile(lags, 0.99)).arg(percentile(lags, 1.0));
    }
};

// The gateway's statistics as they come, with their worst values.
struct GatewayStats {
    QJsonObject last;
    bool everOverloaded = false;
    qint64 worstStateAgeMs = 0;
    int mostStatesQueued = 0;

    void take(const QJsonObject &stats)
    {
        last = stats;
        everOverloaded = everOverloaded || stats.value(QStringLiteral("overloaded")).toBool();
        worstStateAgeMs = qMax(worstStateAgeMs, qint64(stats.value(QStringLiteral("oldestStateAgeMs")).toDouble()));
        mostStatesQueued = qMax(mostStatesQueued, stats.value(QStringLiteral("statesQueued")).toInt());
    }
};

// Stations of the lean crowd report every 100 ms through one gateway; a
// back-end takes everything the gateway publishes, another only the parking
// changes. A gateway that cannot keep up is a figure; one that ends during
// the run is a failure.
bool crowdRun(const QString &gatewayProgram, int stations, int seconds, bool frames)
{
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
    QSet<QString> online, offline;
    qint64 states = 0;
    Subscriber stationStates(brokerPort, QStringLiteral("parklink/station/+/status"), QStringLiteral("%p"), [&](const QByteArray &payload) {
        ++states;
        const QJsonObject status = QJsonDocument::fromJson(payload).object();
        const QString id = status.value(QStringLiteral("station")).toString();
        (status.value(QStringLiteral("online")).toBool() ? online : offline) << id;
    });
    // Node by node, when each change reached the gateway and the back-end.
    QHash<QString, QList<QPair<qint64, qint64>>> arrivals;
    Subscriber parking(brokerPort, QStringLiteral("parklink/node/+/parking"), QStringLiteral("%p"), [&](const QByteArray &payload) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QJsonObject change = QJsonDocument::fromJson(payload).object();
        const QDateTime at = QDateTime::fromString(change.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        arrivals[change.value(QStringLiteral("node")).toString()] << qMakePair(at.toMSecsSinceEpoch(), now);
    });
    GatewayStats stats;
    Subscriber statsSubscriber(brokerPort, QStringLiteral("parklink/gateway/bench/stats"), QStringLiteral("%p"),
                               [&](const QByteArray &payload) { stats.take(QJsonDocument::fromJson(payload).object()); });
    waitMs(500);

    const quint16 stationPort = freePort();
    QProcess gateway;
    gateway.setStandardOutputFile(QProcess::nullDevice());
    gateway.setStandardErrorFile(dir.filePath(QStringLiteral("gateway.log")));
    QStringList gatewayArgs{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                            QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(brokerPort),
                            QStringLiteral("--name"), QStringLiteral("bench"),
                            QStringLiteral("--state-dir"), dir.filePath(QStringLiteral("state"))};
    if (frames)
        gatewayArgs << QStringLiteral("--frames");
    gateway.start(gatewayProgram, gatewayArgs);
    if (!waitForPort(stationPort)) {
        std::fprintf(stderr, "bench_gateway: %s did not start\n", qPrintable(gatewayProgram));
        return false;
    }
    // Online at the broker, so nothing the crowd says waits for the link.
    waitUntil([&] { return byTopic.contains(QStringLiteral("parklink/gateway/+/status")); }, 15000);

    bench::StationCrowd::Plan plan;
    plan.port = stationPort;
    plan.reportPeriodMs = REPORT_PERIOD_MS;
    plan.durationMs = seconds * 1000;
    for (int i = 1; i <= stations; ++i) {
        plan.stations << stationId(i);
        plan.nodes << nodeId(i);
    }
    bench::StationCrowd crowd(plan);
    QThread crowdThread;
    crowd.moveToThread(&crowdThread);
    crowdThread.start();
    std::printf("== parklink-gateway: %d stations reporting every %d ms for %d s, raw frames %s\n", stations,
                REPORT_PERIOD_MS, seconds, frames ? "on" : "off");
    Load gatewayLoad, brokerLoad, benchLoad;
    gatewayLoad.begin(gateway.processId());
    brokerLoad.begin(broker->processId());
    benchLoad.begin(QCoreApplication::applicationPid());
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.run(); });
    QElapsedTimer wall;
    wall.start();
    QString gatewayUse, brokerUse, benchUse;
    const qint64 receivedAtStart = received;
    waitUntil([&] { return crowd.finished(); }, seconds * 1000 + SETTLE_LIMIT_MS);
    const double span = wall.elapsed() / 1000.0;
    gatewayUse = gatewayLoad.since(span);
    brokerUse = brokerLoad.since(span);
    benchUse = benchLoad.since(span);
    const qint64 publications = received - receivedAtStart;
    // Every change the crowd sent at the back-end, however late, before the
    // stations hang up.
    qint64 changesSent = 0;
    for (const std::vector<qint64> &node : crowd.changes())
        changesSent += qint64(node.size());
    QElapsedTimer drain;
    drain.start();
    const bool allChanges = waitUntil([&] {
        qint64 arrived = 0;
        for (const auto &node : qAsConst(arrivals))
            arrived += node.size();
        return arrived >= changesSent;
    }, DRAIN_LIMIT_MS);
    const double drainSeconds = drain.elapsed() / 1000.0;
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.hangUp(); }, Qt::BlockingQueuedConnection);
    crowdThread.quit();
    crowdThread.wait();

    const bool drained = waitUntil([&] { return offline.size() >= stations; }, DRAIN_LIMIT_MS);
    const bool gatewayEnded = gateway.state() == QProcess::NotRunning;
    if (gatewayEnded) {
        QFile log(dir.filePath(QStringLiteral("gateway.log")));
        log.open(QIODevice::ReadOnly);
        std::printf("the gateway ended during the run (exit status %d%s); the end of its log:\n%s\n", gateway.exitCode(),
                    gateway.exitStatus() == QProcess::CrashExit ? ", crashed" : "", log.readAll().right(2000).constData());
    }
    stop(gateway); // publishes its last counters
    waitUntil([&] { return stats.last.value(QStringLiteral("connections")).toInt() == 0; }, 5000);
    waitMs(1000);

    const bench::StationCrowd::Figures &sent = crowd.figures();
    std::printf("crowd: %lld of %d stations connected (%lld dials failed); %.0f frames/s sent of %.0f asked (%lld report pairs given up), each pair "
                "%.0f ms (median) / %.0f ms (99th percentile) late; %lld KiB of answers\n",
                sent.connected, stations, sent.dialFailures, 2 * sent.reportsSent / sent.seconds, 2000.0 * stations / REPORT_PERIOD_MS,
                sent.reportsSkipped, percentile(QList<qint64>(sent.lateMs.begin(), sent.lateMs.end()), 0.5),
                percentile(QList<qint64>(sent.lateMs.begin(), sent.lateMs.end()), 0.99), sent.bytesIn / 1024);
    std::printf("CPU and memory over %.0f s: gateway %s; broker %s; bench (crowd and back-ends) %s\n", span,
                qPrintable(gatewayUse), qPrintable(brokerUse), qPrintable(benchUse));
    std::printf("gateway counters: %s\n", QJsonDocument(stats.last).toJson(QJsonDocument::Compact).constData());
    std::printf("worst in its statistics: oldest state %lld ms, %d states queued, overloaded: %s\n",
                stats.worstStateAgeMs, stats.mostStatesQueued, stats.everOverloaded ? "yes" : "no");
    std::printf("received by the back-end: %lld publications (%.0f/s while the crowd ran)\n", received, publications / span);
    QStringList kinds = byTopic.keys();
    kinds.sort();
    for (const QString &kind : kinds)
        std::printf("  %-34s %lld\n", qPrintable(kind), byTopic.value(kind));

    ChangeLags lags;
    qint64 changesLost = 0;
    for (int i = 0; i < stations; ++i) {
        const std::vector<qint64> &left = crowd.changes().at(size_t(i));
        const QList<QPair<qint64, qint64>> got = arrivals.value(nodeId(i + 1));
        changesLost += qMax(qint64(0), qint64(left.size()) - got.size());
        for (int k = 0; k < qMin(int(left.size()), int(got.size())); ++k)
            lags.add(left.at(size_t(k)), got.at(k).first, got.at(k).second);
    }
    std::printf("parking changes: %lld sent, %lld missing at the back-end%s; the last arrived %.1f s after the crowd "
                "stopped; median / 99th percentile / most:\n"
                "  crowd to gateway %s, gateway to back-end %s, end to end %s\n",
                changesSent, changesLost, allChanges ? "" : " (gave up waiting)", drainSeconds,
                qPrintable(ChangeLags::figures(lags.toGateway)),
                qPrintable(ChangeLags::figures(lags.toBackend)), qPrintable(ChangeLags::figures(lags.total)));
    std::printf("QoS 1 station states received: %lld; stations seen online %d, offline %d of %d%s\n", states,
                int(online.size()), int(offline.size()), stations, drained ? "" : " (offline states missing)");
    stop(*broker);
    return !gatewayEnded;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/");
    const QString gatewayProgram = bin + QStringLiteral("gateway/parklink-gateway");
    if (argc > 1 && QByteArray(argv[1]) == "outage")
        return outage(gatewayProgram, bin + QStringLiteral("sim/parklink-sim"), argc > 2 ? QByteArray(argv[2]).toInt() : 200);
    const int stations = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    bool survived = true;
    for (bool frames : {false, true}) {
        if (only.isEmpty() || only == (frames ? "frames" : "no-frames"))
            survived = crowdRun(gatewayProgram, stations, seconds, frames) && survived;
    }
    return survived ? 0 : 1;
}
