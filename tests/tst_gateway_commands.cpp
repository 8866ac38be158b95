#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

#include <signal.h>

#include "connrecorder.h"
#include "mqttfixture.h"
#include "simframe.h"

// The gateway's commands as a back-end meets them: every request answered
// exactly once, by one gateway among several on a broker; requests taken
// strictly; nothing that waits for ever; a broker link that fails closed.

namespace {

const QString GATEWAY = QStringLiteral(PARKLINK_BINARY_DIR "/tools/gateway/parklink-gateway");
const QString SIM = QStringLiteral(PARKLINK_BINARY_DIR "/tools/sim/parklink-sim");
const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
constexpr int WAIT_MS = MQTT_WAIT_MS;

bool isOnline(const Message &message)
{
    return message.json().value(QStringLiteral("online")).toBool();
}

QString errorOf(const Message &message)
{
    return message.json().value(QStringLiteral("error")).toString();
}

QString stateOf(const Message &message)
{
    return message.json().value(QStringLiteral("state")).toString();
}

// A gateway of the test, with its stations' port and a state directory of
// its own.
struct Gateway {
    Gateway(const QString &name, quint16 brokerPort, const QStringList &extra = {},
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
        : name(name), stationPort(connFreeTcpPort())
    {
        program.start(GATEWAY, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(stationPort),
                                           QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(brokerPort),
                                           QStringLiteral("--name"), name, QStringLiteral("--state-dir"), stateDir.path()} + extra,
                      env);
    }
    QString name;
    quint16 stationPort;
    QTemporaryDir stateDir;
    Program program;
};

// A firmware directory with one station image of the given size.
struct Firmware {
    explicit Firmware(int bytes)
    {
        QFile image(dir.filePath(QStringLiteral("KT_BASE_F.V_020100_V.bin")));
        image.open(QIODevice::WriteOnly);
        image.write(QByteArray(bytes, '\x5A'));
    }
    QStringList args() const { return {QStringLiteral("--firmware-dir"), dir.path()}; }
    QTemporaryDir dir;
};

// A broker, a back-end on it, gateway "gw" with commands allowed, and a
// simulator whose station 1234 (and whatever else `simArgs` adds) dials it.
struct Bench {
    bool start(const QStringList &gatewayArgs, const QStringList &simArgs)
    {
        if (!broker.start())
            return false;
        backend = std::make_unique<Subscriber>(broker.port);
        gateway = std::make_unique<Gateway>(QStringLiteral("gw"), broker.port, QStringList{QStringLiteral("--allow-commands")} + gatewayArgs);
        if (!waitForPort(gateway->stationPort))
            return false;
        sim.start(SIM, QStringList{QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(gateway->stationPort),
                                   QStringLiteral("-q"), QStringLiteral("--station"), QStringLiteral("1234")} + simArgs);
        return bool(backend->waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));
    }
    void command(const QByteArray &request) const
    {
        publish(broker.port, QStringLiteral("parklink/station/1234/cmd"), request);
    }
    std::optional<Message> result(const QString &request) const
    {
        return backend->waitFor(QStringLiteral("parklink/result/") + request);
    }

    Broker broker{connFreeTcpPort()};
    std::unique_ptr<Subscriber> backend;
    std::unique_ptr<Gateway> gateway;
    Program sim;
};

// Station 1234 with a node behind it that never answers.
const QStringList SILENT_NODE{QStringLiteral("--node"), QStringLiteral("0D0D0D@1234"), QStringLiteral("--silent"),
                              QStringLiteral("0D0D0D"), QStringLiteral("--node-heartbeat"), QStringLiteral("0")};

// A station frame that names the station, and an answer to nothing.
QByteArray registration(const char *id)
{
    return buildDeviceFrame(DEVICE_STATION, QLatin1String(id), 0x10, QByteArray(16, '\0'));
}

// Waits until `count` messages are on the topic, then a little longer, so
// that a second answer would have come too.
QList<Message> settled(const Subscriber &backend, const QString &topic, int count = 1)
{
    QDeadlineTimer deadline(WAIT_MS);
    while (backend.on(topic).size() < count && !deadline.hasExpired())
        QTest::qWait(20);
    QTest::qWait(2500);
    return backend.on(topic);
}

// A throw-away certificate authority and a broker certificate it signed.
struct Certificates {
    Certificates()
    {
        auto openssl = [this](const QStringList &args) {
            QProcess process;
            process.setWorkingDirectory(dir.path());
            process.start(QStringLiteral("openssl"), args);
            return process.waitForFinished(WAIT_MS) && process.exitCode() == 0;
        };
        const QStringList subject{QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2")};
        ok = openssl(QStringList{"req", "-x509", "-newkey", "rsa:2048", "-keyout", "ca.key", "-out", "ca.crt",
                                 "-subj", "/CN=parklink test CA"} + subject)
            && openssl(QStringList{"req", "-x509", "-newkey", "rsa:2048", "-keyout", "other.key", "-out", "other.crt",
                                   "-subj", "/CN=another CA"} + subject)
            && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "broker.key", "-out", "broker.csr",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"})
            && openssl({"x509", "-req", "-in", "broker.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                        "-out", "broker.crt", "-days", "2", "-copy_extensions", "copy"});
        // For a broker that runs as the user "mosquitto".
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(path("broker.key"), QFile::permissions(path("broker.key")) | QFile::ReadOther);
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
    bool ok = false;
};

// A mosquitto password file with these users, each password the user name
// with "-pw".
QString passwordFile(const Broker &broker, const QStringList &users)
{
    const QString path = broker.filePath(QStringLiteral("passwords"));
    for (const QString &user : users) {
        QStringList args{QStringLiteral("-b"), path, user, user + QStringLiteral("-pw")};
        if (!QFile::exists(path))
            args.prepend(QStringLiteral("-c"));
        QProcess::execute(QStringLiteral("mosquitto_passwd"), args);
    }
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther);
    return path;
}

// The broker ACL of the README, with its gateway block once for each of
// the names.
QByteArray readmeAcl(const QStringList &gateways)
{
    QFile readme(QStringLiteral(PARKLINK_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QByteArray();
    const QString text = QString::fromUtf8(readme.readAll());
    const int start = text.indexOf(QStringLiteral("```\n# parklink broker ACL"));
    const int end = text.indexOf(QStringLiteral("```"), start + 3);
    if (start < 0 || end < 0)
        return QByteArray();
    QString acl = text.mid(start + 4, end - start - 4);
    const int blockStart = acl.indexOf(QStringLiteral("user gw-east\n"));
    const int blockEnd = acl.indexOf(QStringLiteral("\n\n"), blockStart);
    const QString block = acl.mid(blockStart, blockEnd - blockStart + 2);
    QString blocks;
    for (const QString &gateway : gateways)
        blocks += QString(block).replace(QStringLiteral("gw-east"), gateway);
    return acl.replace(blockStart, block.size(), blocks).toUtf8();
}

QStringList login(const QString &user)
{
    return {QStringLiteral("-u"), user, QStringLiteral("-P"), user + QStringLiteral("-pw")};
}

QProcessEnvironment passwordEnvironment(const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARKLINK_MQTT_PASSWORD"), password);
    return env;
}

} // namespace

class TestGatewayCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void requestsAreTakenStrictly();
    void commandsCannotBlock();
    void everyRequestIsAnsweredWhenTheGatewayStops();
    void apnPasswordNeverLeavesTheGateway();
    void silentConnectionsAreClosed();
    void settingsThatContradictAreRefused_data();
    void settingsThatContradictAreRefused();
    void brokerLinkFailsClosed();
    void severalGatewaysAnswerOnce();
    void restartAfterACrashTakesItsNameBack();
    void duplicateStationsDoNotFlap();
};

void TestGatewayCommands::initTestCase()
{
    for (const QString &program : {GATEWAY, SIM, CLI})
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
}

// Whatever is wrong with a request, nothing runs and it gets one answer:
// on its result topic, or, without an ID that can be a topic level, on the
// gateway's error topic.
void TestGatewayCommands::requestsAreTakenStrictly()
{
    Firmware firmware(3000);
    Bench bench;
    QVERIFY(bench.start(firmware.args(), {}));

    struct Case {
        const char *request;
        QByteArray payload;
        const char *error;
    };
    const QList<Case> cases{
        {"typo", R"({"request":"typo","command":"upgrade","args":["KT_BASE_F.V_020100_V.bin"],"option":{"boot":true}})",
         "unknown key \"option\""},
        {"args", R"({"request":"args","command":"regs","args":"0 32"})", "\"args\" must be a list"},
        {"kind", R"({"request":"kind","command":"read","kind":1})", "\"kind\" must be a text"},
        {"timeout", R"({"request":"timeout","command":"read","timeout":"5"})", "\"timeout\" must be a number"},
        {"zero", R"({"request":"zero","command":"read","timeout":0})", "\"timeout\" must be a whole number"},
        {"switch", R"({"request":"switch","command":"upgrade","args":["KT_BASE_F.V_020100_V.bin"],"options":{"boot":"yes"}})",
         "option \"boot\" must be true or false"},
        {"version", R"({"request":"version","command":"upgrade","args":["KT_BASE_F.V_020100_V.bin"],"options":{"version":10203}})",
         "option \"version\" must be a text"},
        {"cancel", R"({"request":"cancel","command":"cancel","args":["nothing"]})", "no request nothing"},
    };
    for (const Case &c : cases)
        bench.command(c.payload);
    for (const Case &c : cases) {
        const auto answer = bench.result(QLatin1String(c.request));
        QVERIFY2(answer && errorOf(*answer).contains(QLatin1String(c.error)),
                 qPrintable(QLatin1String(c.request) + QLatin1Char(' ') + (answer ? QString::fromUtf8(answer->payload) : QString())));
    }

    // IDs that cannot be one level of a topic: a control character (U+0085)
    // and a lone surrogate.
    bench.command(QByteArray("{\"request\":\"r\\u0085x\",\"command\":\"restart\"}"));
    bench.command(QByteArray("{\"request\":\"r\\ud800x\",\"command\":\"restart\"}"));
    const QList<Message> errors = settled(*bench.backend, QStringLiteral("parklink/gateway/gw/error"), 2);
    QCOMPARE(errors.size(), 2);
    for (const Message &error : errors)
        QVERIFY2(errorOf(error).contains(QStringLiteral("control characters")), error.payload.constData());
    // The typo upgraded nothing.
    QVERIFY(bench.backend->on(QStringLiteral("parklink/result/typo/progress")).isEmpty());
    QCOMPARE(bench.sim.stop(), 0);
    QVERIFY2(bench.gateway->program.stop() == 0, bench.gateway->program.output.constData());
}

// A node that never answers: its command ends at its time limit or when it
// is cancelled, the queue behind it takes only so many, and an upgrade
// tells how it goes while it runs.
void TestGatewayCommands::commandsCannotBlock()
{
    Firmware firmware(6000);
    Bench bench;
    QVERIFY(bench.start(firmware.args(), SILENT_NODE));

    bench.command(R"({"request":"limited","command":"read","kind":"node","id":"0D0D0D","timeout":2})");
    const auto limited = bench.result(QStringLiteral("limited"));
    QVERIFY(limited);
    QCOMPARE(stateOf(*limited), QStringLiteral("STATE_TIMEOUT"));
    QVERIFY2(errorOf(*limited).contains(QStringLiteral("time limit of 2 s")), limited->payload.constData());

    // One running, sixteen waiting: the next one is refused at once.
    bench.command(R"({"request":"stuck","command":"read","kind":"node","id":"0D0D0D"})");
    for (int i = 0; i < 16; ++i)
        bench.command(QStringLiteral(R"({"request":"wait%1","command":"state"})").arg(i).toUtf8());
    bench.command(R"({"request":"full","command":"state"})");
    const auto full = bench.result(QStringLiteral("full"));
    QVERIFY(full);
    QVERIFY2(errorOf(*full).contains(QStringLiteral("16 commands waiting")), full->payload.constData());
    QVERIFY(bench.backend->on(QStringLiteral("parklink/result/wait0")).isEmpty());

    // A waiting request, then the running one, by their IDs.
    bench.command(R"({"request":"c1","command":"cancel","args":["wait15"]})");
    const auto waiting = bench.result(QStringLiteral("wait15"));
    QVERIFY(waiting);
    QCOMPARE(stateOf(*waiting), QStringLiteral("STATE_CANCELLED"));
    QVERIFY(errorOf(*waiting).contains(QStringLiteral("cancelled by request c1")));
    QCOMPARE(bench.result(QStringLiteral("c1"))->json().value(QStringLiteral("cancelled")).toString(), QStringLiteral("wait15"));
    bench.command(R"({"request":"c2","command":"cancel","args":["stuck"]})");
    const auto stuck = bench.result(QStringLiteral("stuck"));
    QVERIFY(stuck);
    QCOMPARE(stateOf(*stuck), QStringLiteral("STATE_CANCELLED"));
    QVERIFY(errorOf(*stuck).contains(QStringLiteral("cancelled by request c2")));
    // The queue moves on.
    const auto last = bench.result(QStringLiteral("wait14"));
    QVERIFY(last);
    QCOMPARE(stateOf(*last), QStringLiteral("STATE_DONE"));

    bench.command(R"({"request":"up","command":"upgrade","args":["KT_BASE_F.V_020100_V.bin"]})");
    const auto upgraded = bench.result(QStringLiteral("up"));
    QVERIFY(upgraded);
    QCOMPARE(stateOf(*upgraded), QStringLiteral("STATE_DONE"));
    const QJsonObject summary = upgraded->json().value(QStringLiteral("progress")).toObject();
    QCOMPARE(summary.value(QStringLiteral("packets")).toInt(), summary.value(QStringLiteral("total")).toInt());
    const QList<Message> progress = bench.backend->on(QStringLiteral("parklink/result/up/progress"));
    QVERIFY(progress.size() >= 2);
    int percent = -1;
    for (const Message &step : progress) {
        QVERIFY(step.json().value(QStringLiteral("percent")).toInt() > percent);
        percent = step.json().value(QStringLiteral("percent")).toInt();
    }
    QCOMPARE(percent, 100);
    QCOMPARE(bench.sim.stop(), 0);
    QVERIFY2(bench.gateway->program.stop() == 0, bench.gateway->program.output.constData());
}

// SIGTERM with one request running and one waiting: both get their result,
// as a lost link, before the gateway says goodbye.
void TestGatewayCommands::everyRequestIsAnsweredWhenTheGatewayStops()
{
    Bench bench;
    QVERIFY(bench.start({}, SILENT_NODE));
    bench.command(R"({"request":"running","command":"read","kind":"node","id":"0D0D0D"})");
    bench.command(R"({"request":"waiting","command":"state"})");
    QTest::qWait(1500);
    const Subscriber &backend = *bench.backend;
    QVERIFY(backend.on(QStringLiteral("parklink/result/running")).isEmpty());
    QVERIFY2(bench.gateway->program.stop() == 0, bench.gateway->program.output.constData());

    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gw/status"), [](const Message &m) { return m.payload == "offline"; }));
    // What came before the goodbye.
    QStringList topics;
    for (const Message &m : backend.messages) {
        if (m.topic == QLatin1String("parklink/gateway/gw/status") && m.payload == "offline")
            break;
        if (m.topic.startsWith(QLatin1String("parklink/result/"))) {
            topics << m.topic;
            QCOMPARE(stateOf(m), QStringLiteral("STATE_LINK_LOST"));
        }
    }
    topics.sort();
    QCOMPARE(topics, (QStringList{QStringLiteral("parklink/result/running"), QStringLiteral("parklink/result/waiting")}));
}

// The APN password, set on the station, appears in no topic: neither in
// the results of apn and of register dumps over it, nor in the frames.
void TestGatewayCommands::apnPasswordNeverLeavesTheGateway()
{
    const QByteArray password("s3cretPW");
    const quint16 direct = connFreeTcpPort();
    Bench bench;
    QVERIFY(bench.start({QStringLiteral("--frames")}, {QStringLiteral("--tcp-listen"), QString::number(direct)}));
    QProcess setApn;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARKLINK_APN_PASSWORD"), QString::fromLatin1(password));
    setApn.setProcessEnvironment(env);
    setApn.start(CLI, {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(direct), QStringLiteral("set-apn"), QStringLiteral("1234"),
                       QStringLiteral("--enable"), QStringLiteral("--name"), QStringLiteral("cmnet"), QStringLiteral("--password")});
    QVERIFY(setApn.waitForFinished(WAIT_MS));
    QVERIFY2(setApn.exitCode() == 0, setApn.readAll().constData());

    bench.command(R"({"request":"apn","command":"apn"})");
    bench.command(R"({"request":"all","command":"regs","args":["180","76"]})");
    bench.command(R"({"request":"part","command":"regs","args":["200","20"]})");
    for (const char *request : {"apn", "all", "part"}) {
        const auto result = bench.result(QLatin1String(request));
        QVERIFY(result);
        QCOMPARE(stateOf(*result), QStringLiteral("STATE_DONE"));
    }
    QVERIFY(bench.result(QStringLiteral("apn"))->payload.contains("cmnet"));
    QTest::qWait(500);
    const QList<QByteArray> secrets{password, password.toHex(), password.toHex().toUpper(), password.toHex(' '),
                                    password.toHex(' ').toUpper()};
    for (const Message &m : bench.backend->messages) {
        for (const QByteArray &secret : secrets)
            QVERIFY2(!m.payload.contains(secret), qPrintable(m.topic + QLatin1Char(' ') + QString::fromUtf8(m.payload)));
    }
    QCOMPARE(bench.sim.stop(), 0);
    QVERIFY2(bench.gateway->program.stop() == 0, bench.gateway->program.output.constData());
}

// A connection that never says which station it is gets closed; a station
// next to it stays.
void TestGatewayCommands::silentConnectionsAreClosed()
{
    Broker broker(connFreeTcpPort());
    QVERIFY(broker.start());
    Subscriber backend(broker.port);
    Gateway gateway(QStringLiteral("gw"), broker.port, {QStringLiteral("--identify-timeout"), QStringLiteral("1")});
    QVERIFY(waitForPort(gateway.stationPort));
    QTcpSocket mute;
    QTcpSocket station;
    for (QTcpSocket *socket : {&mute, &station}) {
        socket->connectToHost(QHostAddress::LocalHost, gateway.stationPort);
        QVERIFY(socket->waitForConnected(WAIT_MS));
    }
    station.write(registration("1234"));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"), isOnline));
    QVERIFY(mute.state() == QAbstractSocket::UnconnectedState || mute.waitForDisconnected(WAIT_MS));
    QCOMPARE(station.state(), QAbstractSocket::ConnectedState);
    QVERIFY2(gateway.program.stop() == 0, gateway.program.output.constData());
}

void TestGatewayCommands::settingsThatContradictAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString nowhere = QStringLiteral("/nonexistent/parklink-firmware");
    QTest::newRow("listen twice") << QStringList{"--listen", "18000", "--listen", "18001"} << QString() << "--listen is given twice";
    QTest::newRow("switch twice") << QStringList{"--allow-commands", "--allow-commands"} << QString() << "--allow-commands is given twice";
    QTest::newRow("config twice") << QStringList{"--config", "a.json", "--config", "b.json"} << QString() << "--config is given twice";
    QTest::newRow("missing firmware directory") << QStringList{"--allow-commands", "--firmware-dir", nowhere} << QString()
                                                << "firmware directory " + nowhere + " does not exist";
    QTest::newRow("firmware without commands") << QStringList{"--firmware-dir", "/tmp"} << QString() << "add --allow-commands";
    QTest::newRow("password without user") << QStringList() << QStringLiteral("pw") << "no --mqtt-user";
    QTest::newRow("missing CA file") << QStringList{"--mqtt-cafile", "/nonexistent/ca.crt"} << QString() << "cannot use the CA file /nonexistent/ca.crt";
    QTest::newRow("CA file of no certificate") << QStringList{"--mqtt-cafile", QStringLiteral(PARKLINK_SOURCE_DIR "/README.md")} << QString()
                                               << "holds no PEM certificate";
    QTest::newRow("identify timeout") << QStringList{"--identify-timeout", "0"} << QString() << "identifyTimeout";
}

void TestGatewayCommands::settingsThatContradictAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PARKLINK_MQTT_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("PARKLINK_MQTT_PASSWORD"), password);
    Program program;
    program.start(GATEWAY, args, env);
    QCOMPARE(program.waitForExit(), 64);
    const QString output = QString::fromUtf8(program.output).trimmed();
    QVERIFY2(output.contains(message) && !output.contains(QLatin1Char('\n')), qPrintable(output));
}

// TLS and a password file: a certificate or credentials the broker refuses
// at the start end the gateway with status 69 and the cause; the right ones
// get it online, over TLS only.
void TestGatewayCommands::brokerLinkFailsClosed()
{
    Certificates certificates;
    QVERIFY(certificates.ok);
    Broker broker(connFreeTcpPort());
    broker.configure(QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\nallow_anonymous false\npassword_file %4\n")
                         .arg(certificates.path("ca.crt"), certificates.path("broker.crt"), certificates.path("broker.key"),
                              passwordFile(broker, {QStringLiteral("gw"), QStringLiteral("backend")})));
    QVERIFY(broker.start());

    struct Case {
        const char *name;
        const char *caFile;
        QString password;
        QString message;
    };
    const QList<Case> cases{
        {"other CA", "other.crt", QStringLiteral("gw-pw"), QStringLiteral("certificate failed the check against")},
        {"wrong password", "ca.crt", QStringLiteral("wrong"), QStringLiteral("refused the connection")},
    };
    for (const Case &c : cases) {
        Gateway refused(QStringLiteral("gw"), broker.port,
                        {QStringLiteral("--mqtt-user"), QStringLiteral("gw"), QStringLiteral("--mqtt-cafile"), certificates.path(c.caFile)},
                        passwordEnvironment(c.password));
        Program &program = refused.program;
        QVERIFY2(program.waitForExit() == 69, c.name);
        QVERIFY2(program.output.contains(c.message.toUtf8()), qPrintable(QLatin1String(c.name) + QLatin1Char('\n') + QString::fromUtf8(program.output)));
        QVERIFY(!program.output.contains(c.password.toUtf8()));
    }

    const QStringList backendLogin = login(QStringLiteral("backend")) + QStringList{QStringLiteral("--cafile"), certificates.path("ca.crt")};
    Subscriber backend(broker.port, QStringLiteral("parklink/#"), backendLogin);
    Gateway gateway(QStringLiteral("gw"), broker.port, {QStringLiteral("--mqtt-user"), QStringLiteral("gw"), QStringLiteral("--mqtt-cafile"),
                                                      certificates.path("ca.crt")},
                    passwordEnvironment(QStringLiteral("gw-pw")));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gw/status"), [](const Message &m) { return m.payload == "online"; }));
    QVERIFY2(gateway.program.stop() == 0, gateway.program.output.constData());
}

// Three gateways on one broker with the README's access rules: a name
// already online is refused; a command for a station nobody holds, for one
// of a gateway that was killed, and for one that dialled a second gateway
// gets exactly one answer; the newer connection holds the station; a
// forged station status silences nobody and hides no disconnect.
void TestGatewayCommands::severalGatewaysAnswerOnce()
{
    const QStringList names{QStringLiteral("gw-a"), QStringLiteral("gw-b"), QStringLiteral("gw-c")};
    Broker broker(connFreeTcpPort());
    const QString acl = broker.filePath(QStringLiteral("acl"));
    {
        QFile file(acl);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(readmeAcl(names));
    }
    broker.configure(QStringLiteral("allow_anonymous false\npassword_file %1\nacl_file %2\n")
                         .arg(passwordFile(broker, names + QStringList{QStringLiteral("backend"), QStringLiteral("intruder")}), acl));
    QVERIFY(broker.start());
    const quint16 port = broker.port;
    const QStringList backendLogin = login(QStringLiteral("backend"));
    Subscriber backend(port, QStringLiteral("parklink/#"), backendLogin);
    auto startGateway = [port](const QString &name) {
        return std::make_unique<Gateway>(name, port, QStringList{QStringLiteral("--allow-commands"), QStringLiteral("--mqtt-user"), name},
                                         passwordEnvironment(name + QStringLiteral("-pw")));
    };
    auto online = [](const Message &m) { return m.payload == "online"; };
    QVERIFY(readmeAcl(names).contains("user gw-c"));
    std::unique_ptr<Gateway> a = startGateway(QStringLiteral("gw-a"));
    std::unique_ptr<Gateway> b = startGateway(QStringLiteral("gw-b"));
    std::unique_ptr<Gateway> c = startGateway(QStringLiteral("gw-c"));
    for (const auto *gateway : {a.get(), b.get(), c.get()})
        QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/%1/status").arg(gateway->name), online));

    // A second gw-b finds its name taken and leaves the first one be.
    Gateway twin(QStringLiteral("gw-b"), port, {QStringLiteral("--mqtt-user"), QStringLiteral("gw-b")},
                 passwordEnvironment(QStringLiteral("gw-b-pw")));
    QVERIFY2(twin.program.waitForExit() == 69, twin.program.output.constData());
    QVERIFY2(twin.program.output.contains("another gateway named gw-b is online"), twin.program.output.constData());
    QCOMPARE(backend.on(QStringLiteral("parklink/gateway/gw-b/status")).size(), 1);

    auto command = [port, &backendLogin](const char *station, const char *request, const char *name) {
        publish(port, QStringLiteral("parklink/station/%1/cmd").arg(QLatin1String(station)),
                QStringLiteral(R"({"request":"%1","command":"%2"})").arg(QLatin1String(request), QLatin1String(name)).toUtf8(),
                false, backendLogin);
    };
    auto gatewayOf = [](const Message &m) { return m.json().value(QStringLiteral("gateway")).toString(); };

    // Nobody holds 9999: the first name answers, once.
    command("9999", "unheld", "read");
    QList<Message> answers = settled(backend, QStringLiteral("parklink/result/unheld"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(gatewayOf(answers.first()), QStringLiteral("gw-a"));
    QVERIFY(errorOf(answers.first()).contains(QStringLiteral("not connected")));

    // Station 1234 on gw-c's port, then dialling gw-b while the first
    // connection stays open: gw-b holds it, gw-c lets go.
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, c->stationPort);
    QVERIFY(first.waitForConnected(WAIT_MS));
    first.write(registration("1234"));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"),
                            [&](const Message &m) { return isOnline(m) && gatewayOf(m) == QLatin1String("gw-c"); }));
    Program sim;
    sim.start(SIM, {QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(b->stationPort), QStringLiteral("-q"),
                    QStringLiteral("--station"), QStringLiteral("1234")});
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/1234/status"),
                            [&](const Message &m) { return isOnline(m) && gatewayOf(m) == QLatin1String("gw-b"); }));
    QVERIFY2(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(WAIT_MS), c->program.output.constData());
    command("1234", "restart", "restart");
    answers = settled(backend, QStringLiteral("parklink/result/restart"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(gatewayOf(answers.first()), QStringLiteral("gw-b"));
    QCOMPARE(stateOf(answers.first()), QStringLiteral("STATE_DONE"));
    // gw-c let go without calling the station offline.
    for (const Message &m : backend.on(QStringLiteral("parklink/station/1234/status")))
        QVERIFY2(isOnline(m), m.payload.constData());

    // gw-b is killed: its will says so, and the command for its station
    // gets its one answer from gw-a.
    b->program.process.kill();
    QVERIFY(b->program.process.waitForFinished(WAIT_MS));
    QVERIFY(backend.waitFor(QStringLiteral("parklink/gateway/gw-b/status"), [](const Message &m) { return m.payload == "offline"; }));
    command("1234", "orphan", "read");
    answers = settled(backend, QStringLiteral("parklink/result/orphan"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(gatewayOf(answers.first()), QStringLiteral("gw-a"));
    sim.stop();

    // A forged status, retained and then deleted, for a station gw-c holds
    // and one nobody holds: commands are answered, the disconnect is told.
    const QStringList gatewayLogin = login(QStringLiteral("gw-a"));
    Program held;
    held.start(SIM, {QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(c->stationPort), QStringLiteral("-q"),
                     QStringLiteral("--station"), QStringLiteral("5678")});
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/5678/status"), isOnline));
    for (const char *station : {"5678", "4321"}) {
        const QString topic = QStringLiteral("parklink/station/%1/status").arg(QLatin1String(station));
        publish(port, topic, QStringLiteral(R"({"station":"%1","gateway":"ghost","online":true})").arg(QLatin1String(station)).toUtf8(),
                true, gatewayLogin);
        publish(port, topic, QByteArray(), true, gatewayLogin);
    }
    command("5678", "held", "state");
    command("4321", "ghosted", "read");
    answers = settled(backend, QStringLiteral("parklink/result/held"));
    QCOMPARE(answers.size(), 1);
    QVERIFY2(stateOf(answers.first()) == QLatin1String("STATE_DONE"), answers.first().payload.constData());
    answers = settled(backend, QStringLiteral("parklink/result/ghosted"));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(held.stop(), 0);
    QVERIFY(backend.waitFor(QStringLiteral("parklink/station/5678/status"), [](const Message &m) { return !isOnline(m); }));

    // The ACL keeps a back-end account out of the gateways' topics.
    publish(port, QStringLiteral("parklink/gateway/gw-a/status"), "offline", true, login(QStringLiteral("intruder")));
    QTest::qWait(500);
    QCOMPARE(backend.on(QStringLiteral("parklink/gateway/gw-a/status")).size(), 1);
    for (auto *gateway : {a.get(), c.get()})
        QVERIFY2(gateway->program.stop() == 0, gateway->program.output.constData());
}

// A gateway started again right after its machine crashed finds its old
// status still online: nobody answers its probe, so it takes the name over;
// when the broker's keep-alive for the dead connection runs out and the
// will says offline, the gateway says online again at once.
void TestGatewayCommands::restartAfterACrashTakesItsNameBack()
{
    Broker broker(connFreeTcpPort());
    QVERIFY(broker.start());
    const QString status = QStringLiteral("parklink/gateway/gw/status");
    // The crashed run: its status online, its connection frozen with the
    // will still to come.
    Program crashed;
    crashed.start(QStringLiteral("mosquitto_sub"),
                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(broker.port),
                   QStringLiteral("-k"), QStringLiteral("5"), QStringLiteral("--will-topic"), status, QStringLiteral("--will-payload"),
                   QStringLiteral("offline"), QStringLiteral("--will-retain"), QStringLiteral("--will-qos"), QStringLiteral("1"),
                   QStringLiteral("-t"), QStringLiteral("parklink/gateway/gw/nothing")});
    publish(broker.port, status, "online", true);
    Subscriber backend(broker.port);
    QVERIFY(backend.waitFor(status, [](const Message &m) { return m.retained && m.payload == "online"; }));
    QCOMPARE(::kill(pid_t(crashed.process.processId()), SIGSTOP), 0);

    Gateway gateway(QStringLiteral("gw"), broker.port);
    const auto live = [](const Message &m) { return !m.retained && m.payload == "online"; };
    QVERIFY2(backend.waitFor(status, live), gateway.program.output.constData());
    QVERIFY2(backend.waitFor(status, [](const Message &m) { return m.payload == "offline"; }), "the frozen connection's will never came");
    QVERIFY(backend.waitFor(status, [&backend, &status](const Message &) { return backend.on(status).last().payload == "online"; }));
    QVERIFY2(gateway.program.running(), gateway.program.output.constData());
    Subscriber late(broker.port);
    QVERIFY(late.waitFor(status, [](const Message &m) { return m.payload == "online"; }));

    ::kill(pid_t(crashed.process.processId()), SIGCONT);
    QCOMPARE(gateway.program.stop(), 0);
}

// Two live stations of one ID, each dialling its own gateway and dialling
// again whenever it is dropped: the newer connection wins once and keeps
// the station; the other gateway keeps its connection as a duplicate,
// says so once and publishes nothing for it, and takes the station over
// when the holder lets it go.
void TestGatewayCommands::duplicateStationsDoNotFlap()
{
    Broker broker(connFreeTcpPort());
    QVERIFY(broker.start());
    Subscriber backend(broker.port);
    Gateway a(QStringLiteral("gw-a"), broker.port);
    Gateway b(QStringLiteral("gw-b"), broker.port);
    QVERIFY(waitForPort(a.stationPort) && waitForPort(b.stationPort));
    const QString status = QStringLiteral("parklink/station/1234/status");
    auto heldBy = [](const char *gateway) {
        return [gateway](const Message &m) { return isOnline(m) && m.json().value(QStringLiteral("gateway")).toString() == QLatin1String(gateway); };
    };
    auto dial = [](Program *sim, quint16 port) {
        sim->start(SIM, {QStringLiteral("--tcp-connect"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-q"),
                         QStringLiteral("--station"), QStringLiteral("1234"), QStringLiteral("--report-period"), QStringLiteral("500")});
    };
    Program first;
    dial(&first, a.stationPort);
    QVERIFY(backend.waitFor(status, heldBy("gw-a")));
    Program second;
    dial(&second, b.stationPort);
    QVERIFY(backend.waitFor(status, heldBy("gw-b")));

    // Several redials later the station is still gw-b's.
    QTest::qWait(6000);
    const QList<Message> statuses = backend.on(status);
    int since = 0;
    while (!heldBy("gw-b")(statuses.at(since)))
        ++since;
    for (const Message &m : statuses.mid(since))
        QVERIFY2(heldBy("gw-b")(m), m.payload.constData());
    QList<Message> duplicates;
    for (const Message &m : backend.on(QStringLiteral("parklink/gateway/gw-a/event"))) {
        if (m.json().value(QStringLiteral("event")).toString() == QLatin1String("duplicate"))
            duplicates << m;
    }
    QCOMPARE(duplicates.size(), 1);
    QCOMPARE(duplicates.first().json().value(QStringLiteral("heldBy")).toString(), QStringLiteral("gw-b"));

    QCOMPARE(b.program.stop(), 0);
    QVERIFY2(backend.waitFor(status, heldBy("gw-a")), a.program.output.constData());
    QCOMPARE(a.program.stop(), 0);
}

QTEST_GUILESS_MAIN(TestGatewayCommands)
#include "tst_gateway_commands.moc"
