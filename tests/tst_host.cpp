// The host layer as a window or the gateway drives it: plans built from
// structured requests, the field table, progress figures and the task
// runner against the built-in simulator, with nothing printed.

#include <QtTest>

#include <QTemporaryDir>

#include "argcheck.h"
#include "simfixture.h"
#include "simulator.h"
#include "commandrequest.h"
#include "embeddedsimulator.h"
#include "fields.h"
#include "firmwareimages.h"
#include "framereader.h"
#include "link.h"
#include "plan.h"
#include "taskrunner.h"
#include "upgradeprogress.h"
#include "connection/ktconnectionmanager.h"
#include "core/common/helper.h"
#include "connection/kttcpclient.h"
#include "core/device/devicemanager.h"
#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"
#include "core/protocol/frameformat.h"
#include "core/task/zivavovada.h"

namespace {

// Builds a CommandRequest with only the command, arguments and relay station set; an empty via
// sends the command straight to its device.
CommandRequest request(const QString &command, const QStringList &args, const QString &via = QString())
{
    CommandRequest request;
    request.command = command;
    request.args = args;
    request.via = via;
    return request;
}

// A node the station relays to but that never answers.
CommandRequest silentNodeRead()
{
    // The timeout, lost-link and busy-service tests use this read because it keeps a runner busy
    // until the test stops it.
    return request(QStringLiteral("read"), {QStringLiteral("node"), QStringLiteral("0B0B0B")}, QStringLiteral("1234"));
}

// What a runner said, in order, as one line per signal.
struct RunnerLog {
    // The lambdas are connected without a context object, so they stay connected for as long as
    // the runner exists; every test declares its log right after its runner.
    explicit RunnerLog(TaskRunner &runner)
    {
        QObject::connect(&runner, &TaskRunner::taskStarted, [this](BaseTask *) { events << QStringLiteral("started"); });
        QObject::connect(&runner, &TaskRunner::taskFinished, [this](const TaskResult &result) {
            results << result;
            // A finished task is logged with its state name, which gives lines such as "finished
            // STATE_DONE" that the tests compare whole.
            events << QStringLiteral("finished ") + TaskResult::stateName(result.state);
        });
        QObject::connect(&runner, &TaskRunner::upgradeProgressed,
                         [this](const UpgradeProgress &figures) { progress << figures.packet(); });
        // refusal holds the text of the last refusal, and stays empty if there was none.
        QObject::connect(&runner, &TaskRunner::refused, [this](const QString &problem) { refusal = problem; });
        QObject::connect(&runner, &TaskRunner::finished, [this](TaskRunner::Outcome end) {
            outcome = end;
            ended = true;
        });
    }

    QStringList events;
    QList<TaskResult> results;
    QList<int> progress;
    QString refusal;
    // outcome means nothing until ended is true; tests poll ended and only then read outcome.
    TaskRunner::Outcome outcome = TaskRunner::Done;
    bool ended = false;
};

} // namespace

class TestHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void badRequestsAreRefused_data();
    void badRequestsAreRefused();
    void frameTextsHideTheApnPassword_data();
    void frameTextsHideTheApnPassword();
    void structuredRequests();
    void secretComesFromTheHost();

    void fieldTableRoundTrip_data();
    void fieldTableRoundTrip();
    void fieldTableMatchesHelp();

    void upgradeFigures();
    void firmwareImagesAreReadOnce();
    void linkLooksNamesUpInTheBackground();
    void linkRefusesBadSettings_data();
    void linkRefusesBadSettings();
    void linkWithoutBuiltinSimulator();

    void runnerRunsEveryStep();
    void runnerReportsUpgradeProgress();
    void runnerRefusesWhatDoesNotFit();
    void runnerGivesUpOnSilence();
    void runnerEndsOnLostLink();
    void runnerWaitsItsTurn();
    void runnerRunsOnTheServiceItIsGiven();

private:
    void run(TaskRunner &runner, RunnerLog &log);

    std::unique_ptr<Link> link;
    QTemporaryDir files;
};

void TestHost::initTestCase()
{
    // The embedded simulator is installed first so that a default ConnectionChoice opens it
    // instead of a real transport.
    EmbeddedSimulator::install();
    link = std::make_unique<Link>(ConnectionChoice());
    QSignalSpy ready(link.get(), &Link::ready);
    QSignalSpy failed(link.get(), &Link::failed);
    link->open();
    // If opening failed, the failure text becomes the message of the failing check.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    // ready may already have been emitted inside open(), so the count is checked before waiting
    // for the signal.
    QVERIFY(ready.count() == 1 || ready.wait());
}

void TestHost::cleanupTestCase()
{
    link->close();
    link.reset();
    // Objects scheduled with deleteLater are destroyed now, before the test application exits.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Everything a person can type into a request is checked before a task is
// made; the library would abort on most of these.
void TestHost::badRequestsAreRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    // field names the request part the error blames; rows that leave it empty expect an error that
    // is not tied to any one part.
    auto row = [](const char *name, const QString &command, const QStringList &args, const QString &via,
                  const QString &message, const QString &field = QString()) {
        QTest::newRow(name) << command << args << via << message << field;
    };
    row("unknown command", "frobnicate", {}, "", "unknown command \"frobnicate\"");
    // An empty argument list names no device kind, so the kind check fails and quotes an empty
    // kind.
    row("no words at all", "read", {}, "", "unknown device kind \"\"");
    row("ID missing", "read", {"station"}, "", "ID must be 4 hex digits (a station ID), got \"\"", "ID");
    row("station ID of a node's length", "state", {"station", "0A1B2C"}, "", "4 hex digits", "ID");
    row("relay station too short", "read", {"node", "0A1B2C"}, "12", "--via must be 4 hex digits", "--via");
    row("relay to a station", "read", {"station", "1234"}, "1234", "--via relays commands to nodes");
    row("new ID of a station's length for a node", "change-id", {"node", "0D0E0F", "1234"}, "", "NEWID", "NEWID");
    // With a relay, 240 registers are too many for one frame, and the message states the range 1
    // to 239.
    row("relayed registers beyond a frame", "regs", {"node", "0A1B2C", "0", "240"}, "1234", "1 to 239", "LEN");
    row("register bytes missing", "set-regs", {"node", "0D0E0F", "0"}, "", "give 1 to 250 register bytes, got 0", "HEX");
    row("node ID to delete", "delete-node", {"1234", "0A1B2C0"}, "", "NODE must be 6 hex digits", "NODE");
    row("channel out of range", "write", {"node", "0D0E0F", "channel=257"}, "", "1 to 256", "channel");
    // Field names are matched without regard to case, so heartbeat and Heartbeat count as the same
    // field given twice.
    row("field given twice", "write", {"station", "1234", "heartbeat=1", "Heartbeat=2"}, "", "twice", "heartbeat");
    row("unknown field", "write", {"dtu", "112233", "colour=red"}, "", "valid fields: value12", "colour");
    row("bad address", "write", {"station", "1234", "gateway=1.2.3"}, "", "IPv4", "gateway");
    row("wake-up too long", "wakeup", {"0D0E0F", "99999"}, "", "SECONDS must be a number from 0 to 65535", "SECONDS");
}

void TestHost::badRequestsAreRefused()
{
    QFETCH(QString, command);
    QFETCH(QStringList, args);
    QFETCH(QString, via);
    QFETCH(QString, message);
    QFETCH(QString, field);
    try {
        // makePlan must throw UsageError; if it returns a plan, the row fails.
        makePlan(request(command, args, via));
        QFAIL("no UsageError");
    } catch (const UsageError &error) {
        // message only has to occur somewhere in the error text, and the text must stay on one
        // line.
        QVERIFY2(error.text.contains(message), qPrintable(error.text));
        QCOMPARE(error.field, field);
        QVERIFY(!error.text.contains(QLatin1Char('\n')));
    }
}

void TestHost::structuredRequests()
{
    CommandRequest apn = request(QStringLiteral("set-apn"), {QStringLiteral("1234")});
    // 80 characters is too long for the APN name; inserting the key again replaces the long value
    // with a short one.
    apn.options.insert(QStringLiteral("--name"), QString(80, QLatin1Char('a')));
    QVERIFY_EXCEPTION_THROWN(makePlan(apn), UsageError);
    apn.options.insert(QStringLiteral("--name"), QStringLiteral("cmnet"));
    const Plan apnPlan = makePlan(apn);
    QCOMPARE(apnPlan.steps.size(), 2);   // read, then write what was read with the change
    // A set-apn plan is marked as carrying sensitive traffic.
    QVERIFY(apnPlan.sensitiveTraffic);

    CommandRequest relayed = request(QStringLiteral("write"), {QStringLiteral("node"), QStringLiteral("0a1b2c"),
                                                               QStringLiteral("heartbeat=600")},
                                     QStringLiteral("12ab"));
    // The lower-case node and relay IDs come back upper-case in the plan.
    Plan plan = makePlan(relayed);
    QCOMPARE(plan.steps.size(), 2);
    QCOMPARE(plan.steps.at(0).target.id, QStringLiteral("0A1B2C"));
    QCOMPARE(plan.via, QStringLiteral("12AB"));
    QCOMPARE(plan.idleSeconds, 300);   // a relayed command never waits for ever
    // An idle time of 100000 seconds is refused for the relayed write, and a direct DTU read gets
    // an idle time of 0.
    relayed.idleSeconds = 100000;
    QVERIFY_EXCEPTION_THROWN(makePlan(relayed), UsageError);
    QCOMPARE(makePlan(request(QStringLiteral("read"), {QStringLiteral("dtu"), QStringLiteral("112233")})).idleSeconds, 0);

    // Every command worded for one device, without knowing its words.
    QCOMPARE(deviceCommand(QStringLiteral("regs"), DEVICE_NODE, QStringLiteral("0D0E0F"), {"0", "4"}).args,
             QStringList({"node", "0D0E0F", "0", "4"}));
    // regs gets the kind word node before the ID, while sleep gets the ID alone.
    QCOMPARE(deviceCommand(QStringLiteral("sleep"), DEVICE_NODE, QStringLiteral("0D0E0F"), {"60"}).args,
             QStringList({"0D0E0F", "60"}));
    // planCommands lists the command names that makePlan knows.
    QVERIFY(planCommands().contains(QStringLiteral("scan-frequency")));
    QCOMPARE(makePlan(deviceCommand(QStringLiteral("nodes"), DEVICE_STATION, QStringLiteral("1234"))).steps.size(), 1);
}

// The secret comes from the host alone: a window's typed password is used
// even where the command line's variable is set.
void TestHost::secretComesFromTheHost()
{
    // The variable is unset again at the end so later tests do not see it.
    qputenv("PARKLINK_APN_PASSWORD", "from-the-environment");
    CommandRequest apn = request(QStringLiteral("set-apn"), {QStringLiteral("1234")});
    // An empty --password option means the secret must be asked for; with no askSecret callback
    // there is nobody to ask, so makePlan throws.
    apn.options.insert(QStringLiteral("--password"), QString());
    QVERIFY_EXCEPTION_THROWN(makePlan(apn), UsageError);   // nobody to ask
    QStringList prompts;
    // The callback records each prompt, supplies a non-ASCII password and reports success.
    apn.askSecret = [&prompts](const QString &prompt, QString *secret) {
        prompts << prompt;
        *secret = QStringLiteral("密码");
        return true;
    };
    try {
        makePlan(apn);
        QFAIL("a password that is not ASCII passed");
    } catch (const UsageError &error) {
        QVERIFY2(error.text.contains(QStringLiteral("printable ASCII")), qPrintable(error.text));
        // The refusal must state the rule without repeating the password it rejected.
        QVERIFY(!error.text.contains(QStringLiteral("密码")));
    }
    // The host must be asked exactly once, with this prompt.
    QCOMPARE(prompts, QStringList{QStringLiteral("APN password: ")});
    qunsetenv("PARKLINK_APN_PASSWORD");
}

// A form shows a field's value as fieldValue() gives it and writes it back
// through the same check: what goes in comes out in its written form.
void TestHost::fieldTableRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");
    auto row = [](const char *tag, DeviceType kind, const QString &name, const QString &input, const QString &shown) {
        // The device kind is stored as an int and cast back to DeviceType when the row is used.
        QTest::newRow(tag) << int(kind) << name << input << shown;
    };
    // The input 0x78 is accepted as hex and shown in decimal as 120.
    row("station hex number", DEVICE_STATION, "heartbeat", "0x78", "120");
    row("station choice", DEVICE_STATION, "airRate1", "5", "5");
    row("station address", DEVICE_STATION, "serverIp", "10.0.0.2", "10.0.0.2");
    row("station frequency", DEVICE_STATION, "frequency0", "16777215", "16777215");
    // IDs and byte strings typed in lower case are shown in upper case.
    row("node station ID", DEVICE_NODE, "stationId", "12ab", "12AB");
    row("node byte", DEVICE_NODE, "optionFlags", "255", "255");
    row("node channel", DEVICE_NODE, "channel", "256", "256");
    row("dtu 32 bits", DEVICE_DTU, "value12", "4294967295", "4294967295");
    row("dtu field byte without bit 7", DEVICE_DTU, "fields21", "127", "127");
    row("dtu bytes", DEVICE_DTU, "bytes24", "0a0b0c0d", "0A0B0C0D");
}

void TestHost::fieldTableRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    std::unique_ptr<Device> device;
    // Any kind other than station or node gets a Dtu, which covers the third kind used in the
    // rows.
    switch (kind) {
    case DEVICE_STATION:
        device = std::make_unique<Station>();
        break;
    case DEVICE_NODE:
        device = std::make_unique<Node>();
        break;
    default:
        device = std::make_unique<Dtu>();
    }
    // An empty message from checkFieldValue means the value is accepted.
    QCOMPARE(checkFieldValue(DeviceType(kind), name, input), QString());
    // parseFieldChanges turns name=value into changes that are applied to a fresh device;
    // fieldValue then reads the field back in its shown form, which must pass the check again.
    for (const FieldChange &change : parseFieldChanges(DeviceType(kind), {name + QLatin1Char('=') + input}))
        change.apply(device.get());
    QCOMPARE(fieldValue(device.get(), name), shown);
    QCOMPARE(checkFieldValue(DeviceType(kind), name, shown), QString());
}

void TestHost::fieldTableMatchesHelp()
{
    const QString help = fieldHelp();
    int fields = 0;
    for (DeviceType kind : {DEVICE_STATION, DEVICE_NODE, DEVICE_DTU}) {
        for (const WritableField &field : writableFields(kind)) {
            ++fields;
            // Each writable field must appear in the help as two spaces, its name, an equals sign
            // and its form.
            QVERIFY2(help.contains(QStringLiteral("  %1=%2").arg(field.name, field.form)), qPrintable(field.name));
            // Integer fields must have a lower bound that does not exceed the upper bound.
            QVERIFY(field.kind != WritableField::Integer || field.min <= field.max);
        }
    }
    // The number of help lines that start with two spaces must equal the field count, so the help
    // lists no field that the table lacks.
    QCOMPARE(fields, help.count(QStringLiteral("\n  ")));
    const QList<WritableField> station = writableFields(DEVICE_STATION);
    const auto airRate = std::find_if(station.cbegin(), station.cend(),
                                      [](const WritableField &f) { return f.name == QLatin1String("airRate0"); });
    QVERIFY(airRate != station.cend());
    // A choice field takes the values 0 to max, so it needs max + 1 choices; for airRate0, 6 is
    // refused with a message naming 0 to 5.
    QCOMPARE(airRate->choices.size(), int(airRate->max) + 1);
    QVERIFY(checkFieldValue(DEVICE_STATION, QStringLiteral("airRate0"), QStringLiteral("6")).contains(QStringLiteral("0 to 5")));
    // serverIp is a station field, so the check refuses it for a node.
    QVERIFY(!checkFieldValue(DEVICE_NODE, QStringLiteral("serverIp"), QStringLiteral("1.2.3.4")).isEmpty());
}

void TestHost::upgradeFigures()
{
    // The constructor takes the image's packet count, 40 here.
    UpgradeProgress progress(40);
    // Text that is not a progress token returns false and leaves every figure at zero.
    QVERIFY(!progress.update(QStringLiteral("基站 1234 收到命令")));
    QCOMPARE(progress.figures(), QStringLiteral("0/40 packets  0.0 KiB/s  --:-- left"));
    // A token of four slash-separated numbers is accepted, and its first number, 12, becomes the
    // packet count.
    QVERIFY(progress.update(QStringLiteral("12/13/2/8.0")));
    QCOMPARE(progress.figures(), QStringLiteral("12/40 packets  1.0 KiB/s  0:04 left  (2 resent)"));
    // 12 of 40 is 30 percent, so three of the ten cells are filled.
    QCOMPARE(progress.bar(10), QStringLiteral("[###.......] "));
    QCOMPARE(progress.percent(), 30);
    // A packet count of 55, above the image's 40, is held at 40 and leaves no time remaining.
    QVERIFY(progress.update(QStringLiteral("55/60/0/0.5")));   // never beyond the image
    QCOMPARE(progress.packet(), 40);
    QCOMPARE(progress.secondsLeft(), 0);
}

// Many upgrades of one image share one copy of its packets; a file replaced
// meanwhile is read again, and only a few images are kept.
void TestHost::firmwareImagesAreReadOnce()
{
    auto write = [this](const QString &name, char fill, int bytes) {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(bytes, fill));
    };
    // The cache holds at most two images.
    FirmwareImages images(2);
    auto packetsOf = [&images, this](const QString &name) {
        QFile file(files.filePath(name));
        file.open(QIODevice::ReadOnly);
        return images.packets(&file);
    };
    write(QStringLiteral("a.bin"), 'a', 1000);
    const QList<QByteArray> first = packetsOf(QStringLiteral("a.bin"));
    // 1000 bytes in 128-byte packets need 8 packets, the last one partial.
    QCOMPARE(first.size(), 8);
    for (int request = 0; request < 100; ++request)
        QVERIFY(packetsOf(QStringLiteral("a.bin")).first().constData() == first.first().constData());

    // Rewriting a.bin with 1200 bytes of 'b' must give 10 packets of the new content instead of
    // the 8 cached ones.
    write(QStringLiteral("a.bin"), 'b', 1200);
    const QList<QByteArray> replaced = packetsOf(QStringLiteral("a.bin"));
    QCOMPARE(replaced.size(), 10);
    QCOMPARE(replaced.first().at(0), 'b');

    // Two more images push the oldest out: it is read again.
    write(QStringLiteral("b.bin"), 'c', 128);
    write(QStringLiteral("c.bin"), 'd', 128);
    packetsOf(QStringLiteral("b.bin"));
    packetsOf(QStringLiteral("c.bin"));
    // With room for only two images, reading b.bin and c.bin evicts a.bin, so a.bin comes back in
    // a new buffer.
    QVERIFY(packetsOf(QStringLiteral("a.bin")).first().constData() != replaced.first().constData());
}

// open() returns at once; what the name server says comes later.
void TestHost::linkLooksNamesUpInTheBackground()
{
    ConnectionChoice choice;
    choice.kind = ConnectionChoice::Tcp;
    choice.optionName = QStringLiteral("--tcp");
    // The .invalid top-level domain is reserved and never resolves, so the lookup is sure to fail.
    choice.host = QStringLiteral("parklink-test.invalid");
    choice.port = 10203;
    Link named(choice);
    QSignalSpy failed(&named, &Link::failed);
    named.open();
    // No failure is reported inside open(); it arrives later through the event loop, within 30
    // seconds.
    QCOMPARE(failed.count(), 0);
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().first().toString(), QStringLiteral("cannot resolve host \"parklink-test.invalid\""));

    choice.host = QStringLiteral("parklink-other.invalid");   // not answered from a cache
    Link abandoned(choice);
    QSignalSpy abandonedFailed(&abandoned, &Link::failed);
    abandoned.open();
    abandoned.close();   // no answer reaches a closed link
    // Waiting 200 ms gives any late lookup result time to arrive.
    QTest::qWait(200);
    QCOMPARE(abandonedFailed.count(), 0);
}

void TestHost::linkRefusesBadSettings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<int>("number");   // baud, data bits or seconds to wait, as the kind takes
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("message");
    // A port name of a single blank counts as no port.
    QTest::newRow("no serial port") << int(ConnectionChoice::Serial) << " " << 57600 << "" << 0 << "choose a serial port";
    QTest::newRow("line speed") << int(ConnectionChoice::Serial) << "/dev/ttyUSB0" << 0 << "" << 0
                                << "the line speed must be from 50 to 4000000, got 0";
    QTest::newRow("no host") << int(ConnectionChoice::Tcp) << "" << 0 << "" << 10203 << "give the host";
    QTest::newRow("no port") << int(ConnectionChoice::Udp) << "" << 0 << "10.0.0.7" << 0 << "give a port";
    QTest::newRow("endless wait") << int(ConnectionChoice::Listen) << "" << 3000000 << "" << 18000
                                  << "the time to wait for a station must be from 1 to 86400, got 3000000";
}

// What a person sets in a form is checked before any transport exists.
void TestHost::linkRefusesBadSettings()
{
    QFETCH(int, kind);
    QFETCH(QString, portName);
    QFETCH(int, number);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, message);
    ConnectionChoice choice;
    choice.kind = ConnectionChoice::Kind(kind);
    choice.portName = portName;
    // number fills the baud rate for serial and the wait time for listening; the other kinds keep
    // their defaults.
    choice.baudRate = kind == ConnectionChoice::Serial ? number : choice.baudRate;
    choice.waitSeconds = kind == ConnectionChoice::Listen ? number : choice.waitSeconds;
    choice.host = host;
    choice.port = quint16(port);
    // problem() gives the message without opening anything, and open() reports the same text
    // through failed exactly once, before it returns.
    QVERIFY2(choice.problem().startsWith(message), qPrintable(choice.problem()));
    Link refused(choice);
    QSignalSpy failed(&refused, &Link::failed);
    refused.open();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), choice.problem());
}

// A program that installed no simulator (the gateway) says so, and opens
// nothing, when it is asked for one.
void TestHost::linkWithoutBuiltinSimulator()
{
    // With no factory, the default choice, which asks for the built-in simulator, cannot be
    // opened.
    BuiltinSimulator::setFactory(nullptr);
    Link bare {ConnectionChoice()};
    QSignalSpy failed(&bare, &Link::failed);
    bare.open();
    // The simulator is installed again right after open() so later tests still have it; the
    // failure was already reported inside open().
    EmbeddedSimulator::install();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("this program has no built-in simulator"));
}

void TestHost::run(TaskRunner &runner, RunnerLog &log)
{
    // Waits up to 60 seconds for the finished signal, then checks that the runner has stopped.
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(log.ended, 60000);
    QVERIFY(!runner.isRunning());
}

void TestHost::runnerRunsEveryStep()
{
    const QString command = QStringLiteral("write");
    // The write plan has two steps, and each is logged as started and then finished.
    TaskRunner runner(command, makePlan(request(command, {QStringLiteral("station"), QStringLiteral("1234"),
                                                          QStringLiteral("heartbeat=90")})));
    RunnerLog log(runner);
    run(runner, log);
    QCOMPARE(log.outcome, TaskRunner::Done);
    QCOMPARE(log.events, QStringList({"started", "finished STATE_DONE", "started", "finished STATE_DONE"}));
    const QJsonObject result = log.results.last().toJson();
    QCOMPARE(result.value(QStringLiteral("task")).toString(), QStringLiteral("WriteTask"));
    QCOMPARE(result.value(QStringLiteral("content")).toString(), QStringLiteral("写入基站 1234 参数成功"));
    QCOMPARE(result.value(QStringLiteral("device")).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("1234"));
    // Both traffic counters must have moved, which shows that the steps went over the link.
    QVERIFY(runner.blocksSent() > 0 && runner.framesReceived() > 0);
    // deviceFor reads the default service's registry, where the station now holds the written
    // heartbeat of 90.
    QCOMPARE(fieldValue(TaskRunner::deviceFor({DEVICE_STATION, QStringLiteral("1234")}), QStringLiteral("heartbeat")),
             QStringLiteral("90"));
}

void TestHost::runnerReportsUpgradeProgress()
{
    QVERIFY(files.isValid());
    QFile image(files.filePath(QStringLiteral("dtu.bin")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    // The image is 1000 bytes of 0x5A.
    image.write(QByteArray(1000, '\x5A'));
    image.close();
    const QString command = QStringLiteral("upgrade");
    TaskRunner runner(command, makePlan(request(command, {QStringLiteral("dtu"), QStringLiteral("112233"), image.fileName()})));
    RunnerLog log(runner);
    run(runner, log);
    QCOMPARE(log.outcome, TaskRunner::Done);
    QVERIFY(!log.progress.isEmpty());
    QCOMPARE(log.progress.last(), 8);   // 1000 bytes in 128-byte packets
    // The result sums the progress up instead of listing every token.
    QCOMPARE(log.results.last().progress.value(QStringLiteral("packets")).toInt(), 8);
    // packets and total both reach 8, and the result keeps fewer messages than there were progress
    // reports.
    QCOMPARE(log.results.last().progress.value(QStringLiteral("total")).toInt(), 8);
    QVERIFY(log.results.last().messages.size() < log.progress.size());
}

void TestHost::runnerRefusesWhatDoesNotFit()
{
    CommandRequest apn = request(QStringLiteral("set-apn"), {QStringLiteral("1234")});
    // makePlan accepts a 30-character name together with a 30-character user, but the runner
    // refuses the pair once the first step has run.
    apn.options.insert(QStringLiteral("--name"), QString(30, QLatin1Char('n')));
    apn.options.insert(QStringLiteral("--user"), QString(30, QLatin1Char('u')));
    TaskRunner runner(apn.command, makePlan(apn));
    RunnerLog log(runner);
    run(runner, log);
    QCOMPARE(log.outcome, TaskRunner::Refused);
    // Only the first step starts before the refusal ends the run with outcome Refused.
    QCOMPARE(log.events, QStringList({"started", "finished STATE_DONE"}));
    QVERIFY2(log.refusal.contains(QStringLiteral("together")), qPrintable(log.refusal));
}

void TestHost::runnerGivesUpOnSilence()
{
    CommandRequest silent = silentNodeRead();
    // One idle second makes the timeout come quickly; the single result carries the timeout state,
    // its text and the relay station.
    silent.idleSeconds = 1;
    TaskRunner runner(silent.command, makePlan(silent));
    RunnerLog log(runner);
    run(runner, log);
    QCOMPARE(log.outcome, TaskRunner::TimedOut);
    QCOMPARE(log.results.size(), 1);
    QCOMPARE(log.results.first().state, int(STATE_TIMEOUT));
    QCOMPARE(log.results.first().content, QStringLiteral("回应超时"));
    QCOMPARE(log.results.first().via, QStringLiteral("1234"));
}

// A lost link ends the running task as failed, never as done.
void TestHost::runnerEndsOnLostLink()
{
    const CommandRequest silent = silentNodeRead();
    TaskRunner runner(silent.command, makePlan(silent));
    RunnerLog log(runner);
    runner.start();
    // linkLost is sent only after a task has started, so it hits a running step.
    QTRY_VERIFY(runner.isRunning() && !log.events.isEmpty());
    runner.linkLost();
    QTRY_VERIFY_WITH_TIMEOUT(log.ended, 10000);
    QCOMPARE(log.outcome, TaskRunner::LinkLost);
    // The running task's result is cancelled, and the outcome is LinkLost.
    QCOMPARE(log.results.first().state, int(STATE_CANCELLED));

    TaskRunner idle(silent.command, makePlan(silent));
    RunnerLog idleLog(idle);
    idle.linkLost();   // before anything ran: ends at once
    // ended is checked without waiting, so the idle runner ends within the linkLost call.
    QVERIFY(idleLog.ended);
    QCOMPARE(idleLog.outcome, TaskRunner::LinkLost);
}

// The task service runs one task at a time; a second plan is refused
// instead of silently replacing the running one.
void TestHost::runnerWaitsItsTurn()
{
    const CommandRequest silent = silentNodeRead();
    TaskRunner first(silent.command, makePlan(silent));
    RunnerLog firstLog(first);
    first.start();
    TaskRunner second(QStringLiteral("read"), makePlan(request(QStringLiteral("read"), {QStringLiteral("dtu"),
                                                                                       QStringLiteral("112233")})));
    RunnerLog secondLog(second);
    // second.start() is refused at once, because the first runner is still keeping the task
    // service busy.
    second.start();
    QVERIFY(secondLog.ended);
    QCOMPARE(secondLog.outcome, TaskRunner::Refused);
    QVERIFY(secondLog.refusal.contains(QStringLiteral("another task")));
    QVERIFY(first.isRunning());
    // Cancelling ends the first runner with outcome Cancelled.
    first.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(firstLog.ended, 10000);
    QCOMPARE(firstLog.outcome, TaskRunner::Cancelled);
}

// A runner given a service of its own runs there, beside whatever the
// default service is doing, and takes its devices from that service's
// registry.
void TestHost::runnerRunsOnTheServiceItIsGiven()
{
    Simulator sim(simFixtureConfig());
    // Port 0 lets the system pick a free port, which is read back through tcpPort().
    QVERIFY(sim.listenTcp(0));
    KTConnectionManager manager;
    auto *client = new KTTcpClient;
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(sim.tcpPort());
    manager.setConn(client);
    QSignalSpy connected(&manager, &KTConnectionManager::sigConnectionCome);
    QVERIFY(manager.open());
    // The test waits for the connection before any task is sent.
    QVERIFY(connected.wait());
    // Devices live as long as the process, as the library promises; so
    // does their registry.
    static DeviceManager *devices = new DeviceManager;
    // This is a second task service over the new connection and registry, separate from the
    // default one.
    ZIVAvovada service(&manager, devices);

    const CommandRequest silent = silentNodeRead();
    // This runner keeps the default service busy for the whole test, showing that the other
    // service is not held up by it.
    TaskRunner busy(silent.command, makePlan(silent));
    RunnerLog busyLog(busy);
    busy.start();
    QTRY_VERIFY(!busyLog.events.isEmpty());
    // The spy starts after busy's task began, so any later taskStarted on the default service
    // would have to come from the runner under test.
    QSignalSpy defaultStarted(ZIVAvovada::getInstance(), &ZIVAvovada::taskStarted);

    const QString command = QStringLiteral("write");
    TaskRunner runner(command, makePlan(request(command, {QStringLiteral("station"), QStringLiteral("1234"),
                                                          QStringLiteral("heartbeat=77")})), &service);
    RunnerLog log(runner);
    run(runner, log);
    QCOMPARE(log.outcome, TaskRunner::Done);
    QCOMPARE(log.events, QStringList({"started", "finished STATE_DONE", "started", "finished STATE_DONE"}));
    // The written heartbeat of 77 is read from the service's own registry, whose station is a
    // different object from the default registry's.
    QCOMPARE(fieldValue(TaskRunner::deviceFor({DEVICE_STATION, QStringLiteral("1234")}, &service), QStringLiteral("heartbeat")),
             QStringLiteral("77"));
    QVERIFY(TaskRunner::deviceFor({DEVICE_STATION, QStringLiteral("1234")}) != devices->getStation(QStringLiteral("1234")));
    // The default service started nothing new and is still running the busy task.
    QVERIFY(defaultStarted.isEmpty());
    QVERIFY(busy.isRunning());
    // The busy runner is cancelled and waited for before the connection closes.
    busy.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(busyLog.ended, 10000);
    manager.close();
}

QTEST_GUILESS_MAIN(TestHost)
// Whoever watches the traffic (monitor, the gateway's frame topics, the
// window's traffic pane) reads the same frame texts: a register frame that
// may hold the APN password shows its header only.
void TestHost::frameTextsHideTheApnPassword_data()
{
    // A station with APN enabled, a name and a known password, so the test can search the output
    // for the password bytes.
    Station station;
    station.apnEnable = true;
    station.apnName = QStringLiteral("cmnet");
    station.apnPassword = QStringLiteral("S3cretPW");
    for (int i = 0; i < 6; ++i)
        station.subStationIdList << QStringLiteral("000%1").arg(i);
    // buildApnCmd gives the register bytes that hold the APN settings; they are the payload of the
    // first three rows.
    const QByteArray apn = station.buildApnCmd();
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("registers");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("APN written") << 0x53 << int(DIRECTION_TO_DEVICE) << 180 << apn << true;
    QTest::newRow("APN read back") << 0x52 << int(DIRECTION_FROM_DEVICE) << 180 << apn << true;
    // This range starts 15 registers later, at 180 + 15 = 195, and drops the first 15 bytes to
    // match; it must still be hidden.
    QTest::newRow("a range from the password length on")
        << 0x52 << int(DIRECTION_FROM_DEVICE) << 195 << apn.mid(15) << true;
    // 116 bytes of ordinary parameters from register 0 are shown in full.
    QTest::newRow("parameters read back")
        << 0x52 << int(DIRECTION_FROM_DEVICE) << 0 << QByteArray(116, '\x11') << false;
}

void TestHost::frameTextsHideTheApnPassword()
{
    QFETCH(int, code);
    QFETCH(int, direction);
    QFETCH(int, start);
    QFETCH(QByteArray, registers);
    QFETCH(bool, hidden);
    FrameStruct frame;
    frame.type = DEVICE_STATION;
    frame.id = QStringLiteral("1234");
    frame.code = static_cast<unsigned char>(code);
    // The data is a zero byte, the two-byte big-endian start register, the two-byte count and the
    // register bytes; for start 180 it begins 00 00 B4.
    frame.data = QByteArray(1, '\0') + Helper::uint2ByteArray(start, 2)
        + Helper::uint2ByteArray(registers.size(), 2) + registers;
    FrameReader reader;
    int stray = 0;
    // The frame is built in the row's direction and parsed back; exactly one frame must be found,
    // and the stray count is not checked.
    const QList<ReadFrame> found = reader.find(FrameFormat::buildFrame(frame, FrameDirection(direction)), &stray);
    QCOMPARE(found.size(), 1);
    const QString json = QString::fromUtf8(QJsonDocument(reader.toJson(found.first())).toJson());
    const QString text = reader.render(found.first(), true);
    // The payload and the password are both turned into the spaced hex the views use, trimmed of
    // the trailing space.
    const QString data = Helper::byteArray2Text(registers).trimmed();
    const QString secret = Helper::byteArray2Text(QByteArrayLiteral("S3cretPW")).trimmed();
    // Neither the JSON nor the rendered text may contain the password; the payload appears only
    // when the frame is not hidden, and the notice appears only when it is.
    for (const QString &shown : {json, text}) {
        QVERIFY2(!shown.contains(secret), qPrintable(shown));
        QCOMPARE(shown.contains(data), !hidden);
        QCOMPARE(shown.contains(QLatin1String("may hold the APN password")), hidden);
    }
}

#include "tst_host.moc"
