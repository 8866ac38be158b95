// parklink: the command-line host. One connection, one command, the
// device's answer as text, and an exit status that tells what happened.

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <csignal>
#include <limits>
#include <memory>

#include "argcheck.h"
#include "campaigncommand.h"
#include "commandline.h"
#include "commands.h"
#include "demo.h"
#include "embeddedsimulator.h"
#include "exitcodes.h"
#include "link.h"
#include "localetext.h"
#include "monitor.h"
#include "offline.h"
#include "output.h"
#include "pcapngwriter.h"
#include "trafficcapture.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"
#include "plan.h"
#include "secretprompt.h"
#include "signalwatcher.h"
#include "sitecommand.h"
#include "tasksession.h"
#include "udpprobe.h"

namespace {

// Opens the connection, runs the activity on it and returns its exit status.
// Simulated answers must never pass for a device's: a run that fell back
// on the built-in simulator says so once.
void noteSimulator(const ConnectionChoice &choice, Output &out)
{
    if (choice.kind == ConnectionChoice::Sim && !choice.explicitChoice) {
        out.warning(QStringLiteral("no connection chosen: talking to the built-in simulator, not to a device "
                                   "(choose one with --serial PORT, --tcp, --server, --listen or --udp)"));
    }
}

// Writes every packet of the session into the capture, when there is one.
// A capture that fails is reported once and the command still runs to its
// end, as with standard output; the exit status then tells.
class CaptureSession
{
public:
    CaptureSession(PcapngWriter *writer, Output &out) : writer(writer)
    {
        if (writer == nullptr)
            return;
        tap = std::make_unique<TrafficCapture>(ZIVAvovada::getInstance()->getConnectionManager());
        QObject::connect(tap.get(), &TrafficCapture::captured, [this, &out](const CapturedFrame &frame) {
            if (!failed && !this->writer->write(frame)) {
                failed = true;
                out.error(QStringLiteral("cannot write the capture: %1").arg(this->writer->errorString()));
            }
        });
    }

    // The bytes still held belong to no frame now; they end the capture.
    int finish(int code)
    {
        if (tap != nullptr)
            tap->flush();
        return failed && code == ExitCode::Done ? ExitCode::OutputFailed : code;
    }

private:
    PcapngWriter *writer;
    std::unique_ptr<TrafficCapture> tap;
    bool failed = false;
};

int runConnected(const ConnectionChoice &choice, Output &out, Activity &activity, const QString &subscribeId,
                 const QString &command, PcapngWriter *captureFile)
{
    // Before the activity connects, so that the capture hears every frame
    // first and holds the last frame a monitor shows.
    CaptureSession capture(captureFile, out);
    Link link(choice);
    link.setSubscription(subscribeId);
    QObject::connect(&link, &Link::notice, [&out](const QString &text) { out.info(text); });
    SignalWatcher interrupts(true);
    bool running = false;
    bool interrupted = false;
    QObject::connect(&link, &Link::ready, &activity, [&]() {
        running = true;
        activity.start();
    });
    QObject::connect(&link, &Link::failed, [&out](const QString &reason) {
        out.error(reason);
        QCoreApplication::exit(ExitCode::Unavailable);
    });
    QObject::connect(&link, &Link::lost, &activity, &Activity::connectionLost);
    UdpProbe probe;
    QObject::connect(&probe, &UdpProbe::unreachable, &activity, &Activity::connectionLost);
    if (choice.kind == ConnectionChoice::Udp)
        QObject::connect(&link, &Link::ready, &probe, [&]() { probe.probe(choice.host, choice.port); });
    QObject::connect(&link, &Link::stationsGone, &activity, &Activity::stationsGone);
    QObject::connect(&activity, &Activity::finished, [](int code) { QCoreApplication::exit(code); });
    QObject::connect(&interrupts, &SignalWatcher::interrupted, [&]() {
        // A second Ctrl-C does not wait for the task any more.
        if (running && !interrupted) {
            interrupted = true;
            activity.interrupt();
            return;
        }
        out.cancelled(command);
        QCoreApplication::exit(ExitCode::Cancelled);
    });
    // Given several stations' ports, the activity opens a connection to
    // each itself.
    QTimer::singleShot(0, &link, [&]() {
        if (choice.moreTcp.isEmpty()) {
            link.open();
            return;
        }
        running = true;
        activity.start();
    });
    const int code = capture.finish(QCoreApplication::exec());
    link.close();
    // Tasks and transports are released with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}

// The monitor's timer counts milliseconds in an int.
constexpr qint64 MAX_MONITOR_FRAMES = 1000000000;
constexpr qint64 MAX_MONITOR_SECONDS = std::numeric_limits<int>::max() / 1000;

int monitorLimit(const Invocation &invocation, const char *option, qint64 max)
{
    const QString name = QLatin1String(option);
    if (!invocation.options.contains(name))
        return 0;
    return int(parseInteger(invocation.options.value(name), 1, max, name));
}

// A UDP peer sends only to a host that has subscribed to a device.
QString monitorSubscription(const Invocation &invocation)
{
    const QString id = invocation.options.value(QStringLiteral("--subscribe"));
    const bool udp = invocation.connection.kind == ConnectionChoice::Udp;
    if (udp != invocation.options.contains(QStringLiteral("--subscribe")))
        throw UsageError{QStringLiteral("--udp and --subscribe ID go together: the peer sends what it is subscribed to")};
    if (!udp)
        return QString();
    return parseDeviceId(id.length() == idLength(DEVICE_STATION) ? DEVICE_STATION : DEVICE_NODE, id,
                         QStringLiteral("--subscribe"));
}

// The monitor's capture file, opened before the connection so that a path
// that cannot be written is refused at once; none without --pcap.
std::unique_ptr<PcapngWriter> openCapture(const Invocation &invocation)
{
    if (invocation.pcapFile.isEmpty())
        return nullptr;
    const QString &path = invocation.pcapFile;
    auto writer = std::make_unique<PcapngWriter>();
    if (!writer->open(path))
        throw UsageError{QStringLiteral("cannot write the capture %1: %2").arg(path, writer->errorString())};
    return writer;
}

int run(const Invocation &invocation, Output &out)
{
    if (invocation.version && !invocation.help) {
        out.result(QStringLiteral("parklink " PARKLINK_VERSION));
        return ExitCode::Done;
    }
    const CommandSpec *command = findCommand(invocation.command);
    if (invocation.help) {
        out.result((command != nullptr ? commandHelp(*command) : globalHelp()).trimmed());
        return ExitCode::Done;
    }
    // Declared before the activity that writes to it.
    std::unique_ptr<PcapngWriter> capture;
    std::unique_ptr<Activity> activity;
    QString subscribeId;
    const bool siteShow = command->mode == CommandSpec::SiteMode && !isSiteSurvey(invocation);
    if ((command->mode == CommandSpec::OfflineMode || siteShow) && !invocation.pcapFile.isEmpty())
        throw UsageError{QStringLiteral("--pcap captures the traffic of a connection; %1 has none").arg(invocation.command)};
    if (siteShow)
        return runSiteShow(invocation, out);
    if (command->mode != CommandSpec::OfflineMode)
        capture = openCapture(invocation);
    switch (command->mode) {
    case CommandSpec::OfflineMode:
        if (invocation.command == QLatin1String("decode"))
            return runDecode(invocation, out);
        if (invocation.command == QLatin1String("ports"))
            return runPorts(out);
        return runHelp(invocation, out);
    case CommandSpec::TaskMode: {
        const Plan plan = makePlan(invocation);
        subscribeId = plan.steps.first().target.id;
        activity = std::make_unique<TaskSession>(&out, invocation.command, plan);
        break;
    }
    case CommandSpec::SiteMode:
        activity = makeSiteSurvey(invocation, &out);
        break;
    case CommandSpec::MonitorMode:
        subscribeId = monitorSubscription(invocation);
        activity = std::make_unique<Monitor>(&out, monitorLimit(invocation, "--frames", MAX_MONITOR_FRAMES),
                                             monitorLimit(invocation, "--seconds", MAX_MONITOR_SECONDS));
        break;
    case CommandSpec::CampaignMode:
        if (!campaignWorksDevices(invocation))
            return runCampaignCommand(invocation, out);
        activity = campaignSession(invocation, out);
        break;
    case CommandSpec::DemoMode:
        if (invocation.connection.kind != ConnectionChoice::Sim)
            throw UsageError{QStringLiteral("the demo runs against the built-in simulator only")};
        activity = std::make_unique<Demo>(&out);
        return runConnected(invocation.connection, out, *activity, subscribeId, invocation.command, capture.get());
    }
    noteSimulator(invocation.connection, out);
    return runConnected(invocation.connection, out, *activity, subscribeId, invocation.command, capture.get());
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that went away (`| head`) must not kill a command mid-way:
    // the failed write is noted and the command ends as it would.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parklink"));
    EmbeddedSimulator::install();
    LocaleText::useLocaleCodec();
    Output::Mode mode;
    QString command;
    try {
        const Invocation invocation = parseCommandLine(LocaleText::arguments(argc, argv));
        mode = {invocation.json, invocation.verbose, invocation.quiet};
        command = invocation.command;
        // The library's own log lines are for -v in text mode; JSON output
        // keeps to its documented lines. QT_LOGGING_RULES still wins.
        if (!invocation.verbose || invocation.json)
            QLoggingCategory::setFilterRules(QStringLiteral("parklink.*.info=false"));
        Output out(mode);
        const int code = run(invocation, out);
        if (!out.outputFailure().isEmpty()) {
            out.error(QStringLiteral("cannot write to standard output: %1").arg(out.outputFailure()));
            return code == ExitCode::Done ? ExitCode::OutputFailed : code;
        }
        return code;
    } catch (const UsageError &error) {
        Output(mode).error(error.text);
        return ExitCode::Usage;
    } catch (const PromptCancelled &) {
        Output(mode).cancelled(command);
        return ExitCode::Cancelled;
    }
}
