/*
 * Runs a fixed tour of seven parklink command lines against the built-in simulator, one after
 * another. start writes a firmware image into a temporary directory for the upgrade step. runStep
 * parses each step's arguments the way the real command line is parsed, builds a plan and hands it
 * to a fresh TaskSession. stepFinished then starts the next step or ends the demo with that step's
 * exit status, and Ctrl-C or a lost connection goes to whichever session is running.
 */
#include "demo.h"

#include <QFile>

#include "argcheck.h"
#include "commandline.h"
#include "exitcodes.h"
#include "output.h"
#include "plan.h"
#include "tasksession.h"

namespace {

// A node image named the way firmware files are, so that the upgrade finds
// the device kind and the version code in the name.
const char IMAGE_NAME[] = "KT_NODE_F.V_010203_V.bin";
constexpr int IMAGE_BYTES = 4096;

bool writeImage(const QString &path)
{
    QByteArray image(IMAGE_BYTES, '\0');
    // The image is 4096 bytes of a fixed pattern; byte 300, for one, is (2100 + 1) & 0xFF = 2101 &
    // 0xFF = 53.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 7 + i / 256) & 0xFF);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(image) == image.size();
}

} // namespace

// imagePath is built from workDir in the initializer list, which works because workDir is declared
// before imagePath in the class and is therefore constructed first.
Demo::Demo(Output *out, QObject *parent)
    : Activity(parent), out(out), imagePath(workDir.filePath(QLatin1String(IMAGE_NAME)))
{
}

QList<Demo::Step> Demo::steps() const
{
    return {
        {QStringLiteral("which stations answer?"), {QStringLiteral("scan"), QStringLiteral("station")}},
        {QStringLiteral("read station 1234's parameters"),
         {QStringLiteral("read"), QStringLiteral("station"), QStringLiteral("1234")}},
        {QStringLiteral("change its heartbeat and server port"),
         {QStringLiteral("write"), QStringLiteral("station"), QStringLiteral("1234"), QStringLiteral("heartbeat=120"),
          QStringLiteral("serverPort=18001")}},
        {QStringLiteral("its running state"), {QStringLiteral("state"), QStringLiteral("station"), QStringLiteral("1234")}},
        {QStringLiteral("the nodes it serves"), {QStringLiteral("nodes"), QStringLiteral("1234")}},
        {QStringLiteral("read node 0A1B2C through the station"),
         {QStringLiteral("--via"), QStringLiteral("1234"), QStringLiteral("read"), QStringLiteral("node"),
          QStringLiteral("0A1B2C")}},
        {QStringLiteral("upgrade the node's firmware through the station"),
         {QStringLiteral("--via"), QStringLiteral("1234"), QStringLiteral("upgrade"), QStringLiteral("node"),
          QStringLiteral("0A1B2C"), imagePath}},
    };
}

void Demo::start()
{
    // The image must exist before any step runs, so a temporary directory that could not be made
    // or a failed write ends the demo at once with Unavailable.
    if (!workDir.isValid() || !writeImage(imagePath)) {
        out->error(QStringLiteral("cannot write the demo firmware image"));
        emit finished(ExitCode::Unavailable);
        return;
    }
    plan = steps();
    out->info(QStringLiteral("parklink demo: the built-in simulator has station 1234, node 0A1B2C behind it,\n"
                             "node 0D0E0F and DTU 112233. Each step shows the command that does the same."));
    runStep();
}

void Demo::interrupt()
{
    if (session != nullptr)
        session->interrupt();
}

void Demo::connectionLost(const QString &reason)
{
    if (session != nullptr)
        session->connectionLost(reason);
}

void Demo::runStep()
{
    // index starts at -1, so the first call runs step 0; stepFinished calls again only while a
    // next step exists.
    ++index;
    const Step &step = plan.at(index);
    QStringList shown = step.arguments;
    // The echoed command shows the bare image name instead of the temporary path, so it stays
    // short and the same on every run, while the parser still gets the real path.
    shown.replaceInStrings(imagePath, QLatin1String(IMAGE_NAME));
    out->info(QStringLiteral("\n== %1/%2 %3\n$ parklink %4").arg(index + 1).arg(plan.size()).arg(step.title, shown.join(QLatin1Char(' '))));
    Plan stepPlan;
    QString command;
    try {
        const Invocation invocation = parseCommandLine(step.arguments);
        command = invocation.command;
        stepPlan = makePlan(invocation);
    } catch (const UsageError &error) {
        out->error(error.text);
        emit finished(ExitCode::Usage);
        return;
    }
    session = new TaskSession(out, command, stepPlan, this);
    connect(session, &Activity::finished, this, &Demo::stepFinished);
    session->start();
}

void Demo::stepFinished(int exitCode)
{
    // This runs inside the session's own finished signal, so the event loop releases the session
    // later instead of deleting it while its signal is still being emitted.
    session->deleteLater();
    session = nullptr;
    if (exitCode != ExitCode::Done) {
        out->error(QStringLiteral("the demo stops here"));
        emit finished(exitCode);
        return;
    }
    if (index + 1 < plan.size()) {
        runStep();
        return;
    }
    out->info(QStringLiteral("\nThat was the whole tour; 'parklink --help' lists every command."));
    emit finished(ExitCode::Done);
}
