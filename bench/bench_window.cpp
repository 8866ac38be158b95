// The desktop tool's window, offscreen, as a TCP server that a crowd of
// stations reports to: whether every report is answered in time, how long
// a click waits, how much of a core each thread takes, and whether memory
// stays bounded and comes back after Clear.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "benchservice.h"
#include "connectionbar.h"
#include "mainwindow.h"
#include "plan.h"
#include "trafficview.h"
#include "workbench.h"
#include "../tests/support/simfixture.h"
#include "../tests/support/simthread.h"
#include "../tests/support/freeport.h"

namespace {

const int LOAD_MS = 20000;
const int CONNECT_LIMIT_MS = 120000;
const int CLICK_EVERY_MS = 200;
const int SETTLE_MS = 2000;

void idle(int ms)
{
    bench::waitFor([] { return false; }, ms);
}

// Resident size now, in MiB.
double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// CPU time of one thread of this process (or of the whole process for
// `stat` = "/proc/self/stat"), in seconds.
double cpuSeconds(const QString &stat)
{
    QFile file(stat);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // The fields after the command name, which may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// /proc paths of the window's thread, the link's and the traffic's.
QStringList threadStats()
{
    QStringList found{QStringLiteral("/proc/self/task/%1/stat").arg(getpid()), QString(), QString()};
    const QStringList names{QString(), QStringLiteral("link"), QStringLiteral("traffic")};
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const int index = names.indexOf(QString::fromLatin1(comm.readAll().trimmed()));
        if (index > 0)
            found[index] = QStringLiteral("/proc/self/task/%1/stat").arg(task);
    }
    return found;
}

struct CpuClock {
    QStringList stats = threadStats();
    std::vector<double> start = now();

    std::vector<double> now() const
    {
        std::vector<double> seconds;
        for (const QString &stat : stats)
            seconds.push_back(stat.isEmpty() ? 0 : cpuSeconds(stat));
        seconds.push_back(cpuSeconds(QStringLiteral("/proc/self/stat")));
        return seconds;
    }
};

void crowd(int stations, int periodMs)
{
    MainWindow window;
    window.start(false);
    window.show();
    ConnectionBar *bar = window.connectionBar();
    const quint16 port = freePort();
    ConnectionChoice listen = bar->choice();
    listen.kind = ConnectionChoice::Listen;
    listen.port = port;
    bar->setChoice(listen);
    window.workbench()->openLink(listen);
    const double memoryBefore = residentMib();
    SimThread sim(simCrowdConfig(stations, port, periodMs));
    if (!sim.isStarted() || !bench::waitFor([bar, stations] { return bar->stations().size() == stations; }, CONNECT_LIMIT_MS)) {
        std::printf("only %d of %d stations connected\n", int(bar->stations().size()), stations);
        return;
    }

    // A click waits as long as anything queued before it: a call posted to
    // the window's thread every 200 ms says how long that is.
    std::vector<double> clickWaits;
    QTimer clicks;
    QObject::connect(&clicks, &QTimer::timeout, &window, [&window, &clickWaits]() {
        QElapsedTimer posted;
        posted.start();
        QMetaObject::invokeMethod(
            &window, [posted, &clickWaits]() { clickWaits.push_back(double(posted.nsecsElapsed()) / 1e6); },
            Qt::QueuedConnection);
    });
    // Reads of one station of the crowd, back to back.
    std::vector<double> reads;
    int readsFailed = 0;
    QElapsedTimer readClock;
    const CommandRequest read = deviceCommand(QStringLiteral("read"), DEVICE_STATION, simCrowdStationId(stations / 2));
    QObject::connect(window.workbench(), &Workbench::commandFinished, &window,
                     [&](const CommandRequest &, TaskOutcome outcome, const QString &) {
                         if (outcome == TaskOutcome::Done)
                             reads.push_back(double(readClock.elapsed()));
                         else
                             ++readsFailed;
                     });
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &window, [&]() {
        if (window.workbench()->isBusy())
            return;
        UsageError refusal{QString()};
        readClock.start();
        window.workbench()->run(read, &refusal);
    });

    const CpuClock cpu;
    QElapsedTimer load;
    load.start();
    clicks.start(CLICK_EVERY_MS);
    reader.start(50);
    idle(LOAD_MS);
    clicks.stop();
    reader.stop();
    const std::vector<double> used = cpu.now();
    const double seconds = double(load.elapsed()) / 1000.0;
    const double memoryLoaded = residentMib();
    const QString backlog = bar->backlogText();
    bench::waitFor([&window] { return !window.workbench()->isBusy(); }, 30000);
    const int problems = int(sim.problems().size());

    window.trafficView()->findChild<QAbstractButton *>(QStringLiteral("clearButton"))->click();
    idle(SETTLE_MS);
    const double memoryCleared = residentMib();

    std::printf("%d stations reporting every %d ms, the window a TCP server, for %.0f s\n", stations, periodMs, seconds);
    std::printf("%-34s %d (answers the stations missed for %d ms or found wrong)\n", "station problems", problems,
                SimConfig().answerTimeoutMs);
    std::printf("%-34s median %7.1f ms   p95 %7.1f ms   max %7.1f ms   (%zu clicks)\n", "click wait",
                bench::percentile(clickWaits, 0.5), bench::percentile(clickWaits, 0.95),
                bench::percentile(clickWaits, 1.0), clickWaits.size());
    std::printf("%-34s median %7.1f ms   p95 %7.1f ms   (%zu done, %d not)\n", "parameter read of one station",
                bench::percentile(reads, 0.5), bench::percentile(reads, 0.95), reads.size(), readsFailed);
    const char *const names[] = {"window thread", "link thread", "traffic thread", "whole process (simulator too)"};
    for (size_t i = 0; i < used.size(); ++i)
        std::printf("%-34s %5.0f %% of a core\n", names[i], 100.0 * (used[i] - cpu.start[i]) / seconds);
    std::printf("%-34s %.0f MiB before, %.0f MiB loaded, %.0f MiB after Clear\n", "resident size", memoryBefore,
                memoryLoaded, memoryCleared);
    std::printf("%-34s %s\n", "backlog shown at the end", backlog.isEmpty() ? "none" : qPrintable(backlog));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::quietLogs();
    // The offscreen platform says so at every change of a window's size
    // limits, which the window makes as panels fill.
    static const QtMessageHandler shown = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.startsWith(QLatin1String("This plugin does not support propagateSizeHints")))
            shown(type, context, text);
    });
    // The person's own settings are neither read nor changed.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("parklink-bench"));
    crowd(1000, 1000);
    std::printf("\n");
    crowd(300, 100);
    return 0;
}
