/*
 * Runs the gateway and simulator binaries as separate processes and checks campaign requests the
 * way a back-end sends them over MQTT. Each test builds a Bench, which starts a broker, a back-end
 * subscriber, the gateway and then a simulator, and returns only after both stations report
 * online. Requests go through Bench::ask, which adds the request ID and waits on that ID's result
 * topic. Progress is read from the campaign's own progress topic. The strictness rows share one
 * Bench through the class member, and the last test drops it before building a gateway without
 * commands allowed.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "connrecorder.h"
#include "mqttfixture.h"

// Campaigns asked of a gateway over MQTT, as a back-end asks them: over the
// stations it holds, with progress per device and per wave, a pause and a
// resume, the stations' own commands held off meanwhile, and requests
// taken strictly.

namespace {

const QString GATEWAY = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gateway/parklink-gateway");
const QString SIM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
// Every campaign request is published to this one topic; its answer comes back on
// "parklink/result/<request ID>".
const QString REQUESTS = QStringLiteral("parklink/gateway/gw/campaign");

bool isOnline(const Message &message)
{
    // A missing or non-boolean "online" value reads as false, so such a status counts as offline.
    return message.json().value(QStringLiteral("online")).toBool();
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// {"wave": N, "done": ...} of each wave, as "N:done/failed/running/pending".
QStringList waves(const Message &progress)
{
    QStringList counts;
    for (const QJsonValue &wave : progress.json().value(QStringLiteral("waves")).toArray()) {
        const QJsonObject w = wave.toObject();
        counts << QStringLiteral("%1:%2/%3/%4/%5")
                      .arg(w.value(QStringLiteral("wave")).toInt())
                      .arg(w.value(QStringLiteral("done")).toInt())
                      .arg(w.value(QStringLiteral("failed")).toInt())
                      .arg(w.value(QStringLiteral("running")).toInt())
                      .arg(w.value(QStringLiteral("pending")).toInt());
    }
    return counts;
}

bool stateIs(const Message &message, const char *state)
{
    // Messages carrying a "device" object are per-device updates, so only campaign-wide updates
    // match, even when a device's own state has the same text.
    return message.json().value(QStringLiteral("state")).toString() == QLatin1String(state)
        && !message.json().contains(QStringLiteral("device"));
}

// A broker, a back-end on it, gateway "gw" with commands allowed and a
// firmware directory, and a simulator whose stations 1234 and 5678 dial it,
// every frame a little late so that a campaign takes a while.
struct Bench {
    // The order matters: the simulator is started only once the gateway listens on stationPort.
    // The result is true only when the broker started, the port opened, and both stations went
    // online before waitFor gave up.
    bool start(const QStringList &gatewayArgs = {})
    {
        if (!broker.start())
            return false;
        backend = std::make_unique<Subscriber>(broker.port);
        // Each Bench gets a fresh temporary state directory, so campaign state from another Bench
        // is never in it.
        gateway.start(GATEWAY, QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(stationPort), "--mqtt",
                                           QStringLiteral("127.0.0.1:%1").arg(broker.port), "--name", "gw",
                                           "--state-dir", stateDir.path()}
                                   + gatewayArgs);
        if (!waitForPort(stationPort))
            return false;
        sim.start(SIM, {"--tcp-connect", QStringLiteral("127.0.0.1:%1").arg(stationPort), "-q", "--station", "1234",
                        "--station", "5678", "--delay", "600"});
        return backend->waitFor(QStringLiteral("parklink/station/1234/status"), isOnline)
            && backend->waitFor(QStringLiteral("parklink/station/5678/status"), isOnline);
    }
    // The ID given here replaces any "request" key in fields and names the result topic, so every
    // call needs its own ID. ask("c1", ...) waits on parklink/result/c1 and returns an empty
    // optional if nothing comes.
    std::optional<Message> ask(const QString &request, const QJsonObject &fields) const
    {
        QJsonObject object = fields;
        object.insert(QStringLiteral("request"), request);
        publish(broker.port, REQUESTS, json(object));
        return backend->waitFor(QStringLiteral("parklink/result/") + request);
    }

    // Members are built in declaration order, so the broker port, station port and both
    // directories exist before start() uses them.
    Broker broker{connFreeTcpPort()};
    quint16 stationPort = connFreeTcpPort();
    QTemporaryDir stateDir;
    QTemporaryDir firmwareDir;
    std::unique_ptr<Subscriber> backend;
    Program gateway;
    Program sim;
};

// No "stations" list is given, so the campaign selects every station the gateway holds. The read
// at the end of the first test expects heartbeat 120 because of this action.
const QJsonObject WRITE_HEARTBEAT{{"command", "start"},
                                  {"campaign", "heartbeat-120"},
                                  {"action", "write heartbeat=120"},
                                  {"select", QJsonObject{{"kind", "station"}}},
                                  {"firstWave", 1},
                                  {"maxFailures", 0}};

} // namespace

class TestGatewayCampaign : public QObject
{
    Q_OBJECT
private slots:
    void campaignOverHeldStations();
    void requestsTakenStrictly_data();
    void requestsTakenStrictly();
    void onlyWithCommandsAllowed();

private:
    // The first row of requestsTakenStrictly creates this and later rows reuse it; it is unrelated
    // to the local Bench of the other tests.
    std::unique_ptr<Bench> bench;
};

// Wave 1 (one station) is paused while its device runs, the second
// station's command is refused meanwhile; resumed, both stations end done,
// each written once and read back.
void TestGatewayCampaign::campaignOverHeldStations()
{
    Bench bench;
    QVERIFY(bench.start({"--allow-commands"}));
    const QString progressTopic = QStringLiteral("parklink/campaign/heartbeat-120/progress");

    const auto started = bench.ask(QStringLiteral("c1"), WRITE_HEARTBEAT);
    QVERIFY(started);
    QVERIFY2(!started->json().contains(QStringLiteral("error")), started->payload.constData());
    // A count of 2 means both held stations, 1234 and 5678, were selected.
    QCOMPARE(started->json().value(QStringLiteral("devices")).toInt(), 2);

    // The first device update in state "running" tells which station the first wave picked.
    const auto running = bench.backend->waitFor(progressTopic, [](const Message &m) {
        return m.json().value(QStringLiteral("device")).toObject().value(QStringLiteral("state")).toString()
            == QLatin1String("running");
    });
    QVERIFY(running);
    const QString first = running->json().value(QStringLiteral("device")).toObject().value(QStringLiteral("id")).toString();
    // The station being worked takes no command of its own meanwhile.
    publish(bench.broker.port, QStringLiteral("parklink/station/%1/cmd").arg(first),
            R"({"request":"r1","command":"read"})");
    const auto refused = bench.backend->waitFor(QStringLiteral("parklink/result/r1"));
    QVERIFY(refused);
    // The refusal must name the campaign that holds the station.
    QVERIFY2(refused->json().value(QStringLiteral("error")).toString().contains(QLatin1String("campaign heartbeat-120")),
             refused->payload.constData());

    const auto pausing = bench.ask(QStringLiteral("c2"), {{"command", "pause"}, {"campaign", "heartbeat-120"}});
    QVERIFY(pausing);
    QVERIFY2(!pausing->json().contains(QStringLiteral("error")), pausing->payload.constData());
    const auto paused = bench.backend->waitFor(progressTopic, [](const Message &m) { return stateIs(m, "paused"); });
    QVERIFY(paused);
    // Once paused, wave 1 shows its device done and wave 2 one still pending. The device that was
    // running finished, and wave 2 did not begin.
    QCOMPARE(waves(*paused), QStringList({"1:1/0/0/0", "2:0/0/0/1"}));

    const auto resumed = bench.ask(QStringLiteral("c3"), {{"command", "resume"}, {"campaign", "heartbeat-120"}});
    QVERIFY(resumed);
    QVERIFY2(!resumed->json().contains(QStringLiteral("error")), resumed->payload.constData());
    const auto done = bench.backend->waitFor(progressTopic, [](const Message &m) { return stateIs(m, "done"); });
    QVERIFY(done);
    QCOMPARE(waves(*done), QStringList({"1:1/0/0/0", "2:1/0/0/0"}));

    const auto report = bench.ask(QStringLiteral("c4"), {{"command", "report"}, {"campaign", "heartbeat-120"}});
    QVERIFY(report);
    QCOMPARE(report->json().value(QStringLiteral("state")).toString(), QStringLiteral("done"));
    QStringList worked;
    // Each device becomes "id state attempts", such as "1234 done 1". Sorting makes the comparison
    // independent of the order the report lists devices in.
    for (const QJsonValue &device : report->json().value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = device.toObject();
        worked << QStringLiteral("%1 %2 %3").arg(d.value(QStringLiteral("id")).toString(),
                                                 d.value(QStringLiteral("state")).toString())
                      .arg(d.value(QStringLiteral("attempts")).toInt());
    }
    worked.sort();
    QCOMPARE(worked, QStringList({"1234 done 1", "5678 done 1"}));
    // Done, the stations take commands again.
    publish(bench.broker.port, QStringLiteral("parklink/station/1234/cmd"), R"({"request":"r2","command":"read"})");
    const auto read = bench.backend->waitFor(QStringLiteral("parklink/result/r2"));
    QVERIFY(read);
    // Reading back 120 shows the campaign's write reached the station.
    QCOMPARE(read->json().value(QStringLiteral("values")).toObject().value(QStringLiteral("heartbeat")).toInt(), 120);
}

void TestGatewayCampaign::requestsTakenStrictly_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QString>("error");
    // Each row copies the valid start request and changes one key, so that key is the only fault.
    auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject request = WRITE_HEARTBEAT;
        request.insert(QLatin1String(key), value);
        return request;
    };
    QTest::newRow("unknown key") << with("option", true) << "takes no \"option\"";
    QTest::newRow("start keys on pause") << QJsonObject{{"command", "pause"}, {"campaign", "x"}, {"firstWave", 1}}
                                         << "takes no \"firstWave\"";
    QTest::newRow("unknown command") << with("command", "delete") << "\"command\" must be";
    QTest::newRow("name that breaks a topic") << with("campaign", "a/b") << "\"campaign\" must name";
    QTest::newRow("wave as text") << with("firstWave", "2") << "\"firstWave\" must be a whole number";
    QTest::newRow("no kind") << with("select", QJsonObject{{"stations", QJsonArray{"1234"}}}) << "needs \"kind\"";
    QTest::newRow("bad station ID") << with("select", QJsonObject{{"kind", "station"}, {"stations", QJsonArray{"12x4"}}})
                                    << "stations";
    QTest::newRow("station not held") << with("select", QJsonObject{{"kind", "station"}, {"stations", QJsonArray{"9999"}}})
                                      << "holds none of the stations";
    // firmwareDir is a fresh temporary directory with nothing written to it, so even a plain file
    // name finds no image.
    QTest::newRow("firmware outside the directory") << with("action", "upgrade ../KT_BASE_F.V_020100_V.bin")
                                                    << "without any directory part";
    QTest::newRow("firmware missing") << with("action", "upgrade KT_BASE_F.V_020100_V.bin")
                                      << "no firmware file";
    // contains("") is always true, so this row only requires that some error is given.
    QTest::newRow("bad action") << with("action", "format") << "";
    QTest::newRow("unknown campaign") << QJsonObject{{"command", "resume"}, {"campaign", "never-made"}}
                                      << "no campaign never-made";
}

// Each refused with its reason, nothing started.
void TestGatewayCampaign::requestsTakenStrictly()
{
    QFETCH(QJsonObject, request);
    QFETCH(QString, error);
    // The gateway here also gets --firmware-dir, so the upgrade rows reach the firmware checks.
    if (!bench) {
        bench = std::make_unique<Bench>();
        QVERIFY(bench->start({"--allow-commands", "--firmware-dir", bench->firmwareDir.path()}));
    }
    // Each row's data tag, with spaces turned into dashes, becomes its ID: "unknown key" gives
    // "s-unknown-key", a result topic no other row uses.
    const QString id = QStringLiteral("s-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    const auto result = bench->ask(id, request);
    QVERIFY(result);
    const QString said = result->json().value(QStringLiteral("error")).toString();
    // An empty error fails even when the expected text is empty.
    QVERIFY2(!said.isEmpty() && said.contains(error), result->payload.constData());
    // The subscriber keeps everything since the shared Bench started, so an empty list means no
    // row so far produced any progress for heartbeat-120.
    QVERIFY(bench->backend->on(QStringLiteral("parklink/campaign/heartbeat-120/progress")).isEmpty());
}

void TestGatewayCampaign::onlyWithCommandsAllowed()
{
    // Drops the Bench shared by the strictness rows before a second one is built.
    bench.reset();
    Bench off;
    // Started without --allow-commands, so the same start request that works in the first test
    // must now be refused.
    QVERIFY(off.start());
    const auto result = off.ask(QStringLiteral("c1"), WRITE_HEARTBEAT);
    QVERIFY(result);
    QVERIFY2(result->json().value(QStringLiteral("error")).toString().contains(QLatin1String("not allowed")),
             result->payload.constData());
}

QTEST_MAIN(TestGatewayCampaign)
#include "tst_gateway_campaign.moc"
