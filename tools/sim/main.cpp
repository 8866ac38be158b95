#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTime>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "simcommandline.h"
#include "simulator.h"

namespace {

enum ExitCode { EXIT_DONE = 0, EXIT_TRANSPORT = 1, EXIT_USAGE = 2, EXIT_PROBLEMS = 3 };

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Ctrl-C and kill end the event loop, so the run closes cleanly.
void quitOnSignals(QCoreApplication *app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

void printEndpoints(const SimConfig &config, const Simulator &sim, QTextStream &out)
{
    if (config.tcpListenPort >= 0)
        out << "tcp-listen " << config.bindAddress << ':' << sim.tcpPort() << '\n';
    if (config.appServerPort >= 0)
        out << "app-server " << config.bindAddress << ':' << sim.appServerPort() << '\n';
    if (config.udpPort >= 0)
        out << "udp " << config.bindAddress << ':' << sim.udpPort() << '\n';
    if (config.pty)
        out << "pty " << sim.ptyPath() << '\n';
    if (!config.tcpConnect.isEmpty())
        out << "tcp-connect " << config.tcpConnect << '\n';
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    SimCommandLine commandLine;
    switch (commandLine.parse(app.arguments().mid(1))) {
    case SimCommandLine::HELP:
        out << SimCommandLine::helpText();
        return EXIT_DONE;
    case SimCommandLine::VERSION:
        out << "parklink-sim " PARKLINK_VERSION "\n";
        return EXIT_DONE;
    case SimCommandLine::FAILED:
        err << "parklink-sim: " << commandLine.message << "\nTry parklink-sim --help.\n";
        return EXIT_USAGE;
    case SimCommandLine::RUN:
        break;
    }

    Simulator sim(commandLine.config);
    QObject::connect(&sim, &Simulator::logLine, &app, [&out](const QString &line) {
        out << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << ' ' << line << '\n';
        out.flush();
    });
    if (!sim.start()) {
        err << "parklink-sim: " << sim.errorString() << '\n';
        return EXIT_TRANSPORT;
    }
    printEndpoints(commandLine.config, sim, out);
    quitOnSignals(&app);
    if (commandLine.exitAfterMs > 0)
        QTimer::singleShot(commandLine.exitAfterMs, &app, &QCoreApplication::quit);
    app.exec();

    const SimCounters counters = sim.counters();
    out << "frames in " << counters.framesIn << ", out " << counters.framesOut << ", dropped "
        << counters.dropped << ", corrupted " << counters.corrupted << ", problems "
        << sim.problems().size() << '\n';
    out.flush();
    return sim.problems().isEmpty() ? EXIT_DONE : EXIT_PROBLEMS;
}
