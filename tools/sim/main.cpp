#include <QCoreApplication>
#include <QFile>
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

enum ExitCode { EXIT_DONE = 0, EXIT_TRANSPORT = 1, EXIT_USAGE = 2, EXIT_PROBLEMS = 3, EXIT_OUTPUT = 4 };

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

// Standard output without a buffer of its own, so that a write that fails
// (a closed pipe, a full disk) fails where it is made and can be told.
bool openStdout(QFile *file)
{
    // A closed pipe is then a failed write, told like any other, instead of
    // a signal that ends the run without a word.
    std::signal(SIGPIPE, SIG_IGN);
    return file->open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Flushes `out`; false, with a line on stderr, when not all of it was written.
bool flushed(QTextStream &out, QTextStream &err)
{
    out.flush();
    if (out.status() == QTextStream::Ok)
        return true;
    err << "parklink-sim: cannot write to standard output: " << out.device()->errorString() << '\n';
    err.flush();
    return false;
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
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile stdoutFile;
    QTextStream out(&stdoutFile);
    QTextStream err(stderr);
    if (!openStdout(&stdoutFile)) {
        err << "parklink-sim: cannot open standard output: " << stdoutFile.errorString() << '\n';
        return EXIT_OUTPUT;
    }

    SimCommandLine commandLine;
    switch (commandLine.parse(app.arguments().mid(1))) {
    case SimCommandLine::HELP:
        out << SimCommandLine::helpText();
        return flushed(out, err) ? EXIT_DONE : EXIT_OUTPUT;
    case SimCommandLine::VERSION:
        out << "parklink-sim " PARKLINK_VERSION "\n";
        return flushed(out, err) ? EXIT_DONE : EXIT_OUTPUT;
    case SimCommandLine::FAILED:
        err << "parklink-sim: " << commandLine.message << "\nTry parklink-sim --help.\n";
        return EXIT_USAGE;
    case SimCommandLine::RUN:
        break;
    }

    Simulator sim(commandLine.config);
    bool outputLost = false;
    QObject::connect(&sim, &Simulator::logLine, &app, [&](const QString &line) {
        if (outputLost)
            return;
        out << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << ' ' << line << '\n';
        if (!flushed(out, err)) {
            outputLost = true;
            app.exit(EXIT_OUTPUT);
        }
    });
    if (!sim.start()) {
        err << "parklink-sim: " << sim.errorString() << '\n';
        return EXIT_TRANSPORT;
    }
    printEndpoints(commandLine.config, sim, out);
    if (outputLost || !flushed(out, err))
        return EXIT_OUTPUT;
    quitOnSignals(&app);
    if (commandLine.exitAfterMs > 0)
        QTimer::singleShot(commandLine.exitAfterMs, &app, &QCoreApplication::quit);
    if (app.exec() == EXIT_OUTPUT)
        return EXIT_OUTPUT;

    const SimCounters counters = sim.counters();
    out << "frames in " << counters.framesIn << ", out " << counters.framesOut << ", dropped "
        << counters.dropped << ", corrupted " << counters.corrupted << ", problems "
        << sim.problems().size() << '\n';
    if (!flushed(out, err))
        return EXIT_OUTPUT;
    return sim.problems().isEmpty() ? EXIT_DONE : EXIT_PROBLEMS;
}
