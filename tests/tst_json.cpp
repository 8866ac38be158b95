// What scripts read from `parklink --json` and `parklink monitor --json`:
// one JSON object per line that jq accepts, the same keys every time, and
// typed values (numbers, booleans, options as code and text) where the
// library decodes a block or a frame. The program runs against its
// built-in simulator.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <ctime>

#include "framevalues.h"

namespace {

// PARKLINK_BINARY_DIR is fixed at compile time, so every CLI test runs the binary from the build
// tree rather than one found on PATH.
const QString CLI = QStringLiteral(PARKLINK_BINARY_DIR "/tools/cli/parklink");
// Two minutes per CLI run; once this passes, runCli kills the process.
constexpr int RUN_LIMIT_MS = 120000;

// exitCode stays -1 when the process did not exit normally, which includes being killed, so the
// exitCode == 0 checks reject crashes and overruns alike.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// The child gets a copy of this process's environment. That copy includes TZ as set in
// initTestCase, so the CLI sees the same zone as the in-process FrameValues tests.
Run runCli(const QStringList &args, const QString &apnPassword = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With an empty password the variable is not set here, so a value already in the host
    // environment still reaches the CLI.
    if (!apnPassword.isEmpty())
        env.insert(QStringLiteral("PARKLINK_APN_PASSWORD"), apnPassword);
    process.setProcessEnvironment(env);
    process.start(CLI, args);
    // waitForFinished returns false on timeout. The kill then ends the run rather than leaving the
    // child running.
    if (!process.waitForFinished(RUN_LIMIT_MS))
        process.kill();
    // This second wait collects the killed process, so exitStatus and the output buffers hold
    // their final state.
    process.waitForFinished();
    // A crash exit, including one from the kill above, is reported as -1 instead of Qt's exit
    // code. Standard output stays as raw bytes because it is parsed as JSON lines.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

// Every line through jq; it must take each as one JSON value.
bool jqReadsEveryLine(const QByteArray &out, QString *problem)
{
    QProcess jq;
    // With -c, jq prints each JSON value it reads on a single compact line. Its output therefore
    // has one line per value it accepted.
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral(".")});
    jq.write(out);
    jq.closeWriteChannel();
    jq.waitForFinished(30000);
    // trimmed() drops the final newline so it does not count as an empty extra line; for example
    // "{...}\n{...}\n" counts 2. One input line holding two values, or one value spread over two
    // lines, makes the counts differ.
    const int linesIn = out.trimmed().split('\n').size();
    const int linesOut = jq.readAllStandardOutput().trimmed().split('\n').size();
    *problem = QStringLiteral("jq exit %1, %2 lines in, %3 out: %4")
                   .arg(jq.exitCode()).arg(linesIn).arg(linesOut).arg(QString::fromUtf8(jq.readAllStandardError()));
    // Passing needs all three: jq ran to completion, accepted the whole input, and produced as
    // many lines as went in.
    return jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0 && linesIn == linesOut;
}

// Parses each output line on its own.
QList<QJsonObject> objects(const QByteArray &out)
{
    QList<QJsonObject> list;
    for (const QByteArray &line : out.trimmed().split('\n')) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A single line that is not a JSON object empties the whole list, so a caller's isEmpty
        // check catches stray text as well as missing output.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        list << document.object();
    }
    return list;
}

// "key:type" with type one of number, string, bool, object, array, array+
// (not empty), option (an object of a numeric code and its text).
QString typeProblem(const QJsonObject &values, const QString &keyAndType)
{
    // "airRate0:option" splits into key "airRate0" and type "option". section(…, 1) keeps
    // everything after the first colon.
    const QString key = keyAndType.section(QLatin1Char(':'), 0, 0);
    const QString type = keyAndType.section(QLatin1Char(':'), 1);
    const QJsonValue value = values.value(key);
    // JSON numbers are checked with isDouble because QJsonValue stores every number as a double.
    // For array+, toArray() gives an empty array for a non-array, so non-arrays fail too. A type
    // name outside the list gives false, so a misspelt type fails its row instead of passing.
    const bool fits = type == QLatin1String("number")   ? value.isDouble()
                      : type == QLatin1String("string") ? value.isString()
                      : type == QLatin1String("bool")   ? value.isBool()
                      : type == QLatin1String("object") ? value.isObject()
                      : type == QLatin1String("array")  ? value.isArray()
                      : type == QLatin1String("array+") ? !value.toArray().isEmpty()
                      : type == QLatin1String("option")
                          ? value.toObject().value(QLatin1String("code")).isDouble()
                                && value.toObject().value(QLatin1String("text")).isString()
                          : false;
    // The message includes the whole values object in compact form, so a failure shows what was
    // actually there.
    return fits ? QString()
                : QStringLiteral("values.%1 is not a %2 in %3")
                      .arg(key, type, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
}

} // namespace

// Each slot is one test run by QtTest, with initTestCase first. Every slot ending in _data
// supplies rows to the slot of the same name, which runs once per row.
class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void taskResults_data();
    void taskResults();
    void tables();
    void writtenValues();
    void apnPasswordNeverInJson();
    void monitorFrames();
    void frameValues_data();
    void frameValues();
    void selfReportTimeInUtc();
};

void TestJson::initTestCase()
{
    // Station clocks are read in local time: one away from UTC shows it.
    qputenv("TZ", "Asia/Shanghai");
    // tzset makes the C library re-read TZ now; changing the environment alone does not update
    // localtime in a process that is already running.
    tzset();
}

void TestJson::taskResults_data()
{
    // The CLI arguments that follow the --json taskResults adds.
    QTest::addColumn<QStringList>("args");
    // Typed values of the last result, "key:type"; empty: the result has none.
    QTest::addColumn<QStringList>("values");

    // In this and the other rows, each value type is checked only on the last result line. Keys
    // not listed may also be present.
    QTest::newRow("read station") << QStringList{"read", "station", "1234"}
                                  << QStringList{"id:string", "appVersion:string", "frequency0:number",
                                                 "airRate0:option", "serverIp:string", "serverPort:number",
                                                 "heartbeat:number", "reportPeriod:number", "workMode:option",
                                                 "rs485:object", "interfaces:object", "ethernet:object"};
    // The node is named after --via and its station; the command check in taskResults skips both
    // of them.
    QTest::newRow("read node through its station")
        << QStringList{"--via", "1234", "read", "node", "0A1B2C"}
        << QStringList{"stationId:string", "frequency:number", "airRate:option", "workType:option",
                       "heartbeat:number", "channel:number", "cameraCapture:bool", "speedCalculation:bool",
                       "hardware:option"};
    QTest::newRow("read dtu") << QStringList{"read", "dtu", "112233"}
                              << QStringList{"value12:number", "value16:number", "fields20:object", "bytes24:string"};
    QTest::newRow("apn") << QStringList{"apn", "1234"}
                         << QStringList{"enabled:bool", "name:string", "user:string", "passwordSet:bool",
                                        "subStationIds:array"};
    // array+ demands at least one id, so a scan that finds nothing fails.
    QTest::newRow("scan") << QStringList{"scan", "station"} << QStringList{"ids:array+"};
    QTest::newRow("station state")
        << QStringList{"state", "station", "1234"}
        << QStringList{"runningTime:number", "voltage:number", "interfaces:array+", "frequencyScanned:bool",
                       "occupiedFrequencies:array", "registered:bool", "serverOnline:bool", "macAddress:string"};
    QTest::newRow("node state through its station")
        << QStringList{"--via", "1234", "state", "node", "0A1B2C"}
        << QStringList{"runningTime:number", "voltage:number", "magnetic:object", "geomagneticOccupied:bool",
                       "registered:bool", "calibration:object"};
    QTest::newRow("dtu state") << QStringList{"state", "dtu", "112233"} << QStringList{"interfaces:array+"};
    QTest::newRow("nodes") << QStringList{"nodes", "1234"} << QStringList{"nodes:array+"};
    QTest::newRow("regs") << QStringList{"regs", "station", "1234", "1024", "16"}
                          << QStringList{"start:number", "registers:array+"};
    QTest::newRow("net-sleep") << QStringList{"net-sleep", "1234"} << QStringList{"sleepTimeLeft:number"};
    // An empty list means the last result must not contain a "values" key at all.
    QTest::newRow("restart") << QStringList{"restart", "dtu", "112233"} << QStringList{};
}

void TestJson::taskResults()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, values);
    // --json goes before the command words, as a global option.
    const Run run = runCli(QStringList{"--json"} + args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QString problem;
    QVERIFY2(jqReadsEveryLine(run.out, &problem), qPrintable(problem));
    const QList<QJsonObject> results = objects(run.out);
    // Empty means either no output or a line that failed to parse as an object.
    QVERIFY2(!results.isEmpty(), run.out.constData());

    // Every line must carry the common keys with their types, not only the final result.
    for (const QJsonObject &result : results) {
        // The command is the first argument made of lower-case letters and hyphens. For "--via
        // 1234 read node 0A1B2C", "--via" starts with a hyphen and "1234" is digits, so "read" is
        // chosen. "net-sleep" matches because hyphens are allowed after the first letter.
        QCOMPARE(result.value("command").toString(), args.at(args.indexOf(QRegularExpression("^[a-z][a-z-]*$"))));
        QVERIFY(result.value("task").isString());
        const QJsonObject device = result.value("device").toObject();
        QVERIFY(device.value("kind").isString() && device.value("id").isString());
        // Every result line, including intermediate ones, must report STATE_DONE.
        QCOMPARE(result.value("state").toString(), QStringLiteral("STATE_DONE"));
        QVERIFY(result.value("content").isString());
        QVERIFY(result.value("messages").isArray());
        QVERIFY(result.value("seconds").isDouble());
    }
    const QJsonObject last = results.last();
    // The presence of "values" has to match the row: it must be there exactly when types are
    // expected.
    QCOMPARE(last.contains("values"), !values.isEmpty());
    for (const QString &keyAndType : values) {
        const QString typeError = typeProblem(last.value("values").toObject(), keyAndType);
        QVERIFY2(typeError.isEmpty(), qPrintable(typeError));
    }
}

// The values of a write are those written, in their units: the heartbeat
// in seconds, the report period given in minutes on the station as seconds.
// Tables are arrays of objects with typed fields.
void TestJson::tables()
{
    Run run = runCli({"--json", "nodes", "1234"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Takes the first entry of the last result's values.nodes.
    const QJsonObject node = objects(run.out).last().value("values").toObject().value("nodes").toArray().first().toObject();
    // The simulator's first listed node is the same node the "--via" rows read.
    QCOMPARE(node.value("id").toString(), QStringLiteral("0A1B2C"));
    for (const QString &keyAndType : QStringList{"loggedIn:bool", "alive:bool", "occupied:bool", "lostTime:number", "frequency:number",
                                "position:number", "source:option", "appVersion:string", "heartbeat:number"}) {
        const QString typeError = typeProblem(node, keyAndType);
        QVERIFY2(typeError.isEmpty(), qPrintable(typeError));
    }

    // Two registers starting at 1060.
    run = runCli({"--json", "regs", "station", "1234", "1060", "2"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QJsonObject page = objects(run.out).last().value("values").toObject();
    // start echoes the requested address, and each register carries its own address. Index 1 is
    // therefore expected at 1061, i.e. start plus index.
    QCOMPARE(page.value("start").toInt(), 1060);
    const QJsonArray registers = page.value("registers").toArray();
    QCOMPARE(registers.size(), 2);
    QCOMPARE(registers.at(1).toObject().value("address").toInt(), 1061);
    QVERIFY(registers.at(1).toObject().value("value").isDouble());
}

void TestJson::writtenValues()
{
    // The report period is given in minutes on the command line.
    const Run run = runCli({"--json", "write", "station", "1234", "heartbeat=120", "reportMinutes=5",
                            "serverIp=10.0.0.5"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QList<QJsonObject> results = objects(run.out);
    // The write produces exactly two result lines, and the last one must come from WriteTask.
    QCOMPARE(results.size(), 2);
    const QJsonObject written = results.last().value("values").toObject();
    QCOMPARE(results.last().value("task").toString(), QStringLiteral("WriteTask"));
    QCOMPARE(written.value("heartbeat").toInt(), 120);
    // 5 minutes is expected back as 5 × 60 = 300 seconds.
    QCOMPARE(written.value("reportPeriod").toInt(), 300);
    QCOMPARE(written.value("serverIp").toString(), QStringLiteral("10.0.0.5"));
}

// Neither the values nor anything else of the JSON shows the password, not
// even with the traffic.
void TestJson::apnPasswordNeverInJson()
{
    const QString password = QStringLiteral("Pw-7731x");
    // The password is passed only through PARKLINK_APN_PASSWORD in runCli, so it is in neither the
    // arguments nor the expected output. -v adds the traffic to the output, which the next checks
    // search as well.
    const Run run = runCli({"--json", "-v", "set-apn", "1234", "--enable", "--name", "cmnet", "--user", "card",
                            "--password"},
                           password);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Searches the raw output, so a copy anywhere, not only in values, fails the test.
    QVERIFY2(!run.out.contains(password.toUtf8()), run.out.constData());
    // toHex gives lowercase hex of the UTF-8 bytes, which catches the password inside a hex dump
    // of a frame.
    QVERIFY2(!run.out.contains(password.toUtf8().toHex()), "the password's bytes are in the traffic");
    const QList<QJsonObject> results = objects(run.out);
    QVERIFY(!results.isEmpty());
    const QJsonObject values = results.last().value("values").toObject();
    // passwordSet reports that a password was stored, without the value itself.
    QCOMPARE(values.value("passwordSet").toBool(), true);
    QCOMPARE(values.value("name").toString(), QStringLiteral("cmnet"));
    QCOMPARE(values.value("enabled").toBool(), true);
    QVERIFY(!values.contains("password"));
}

// One object per frame: when, which way, on which connection, from or to
// which device, and the library's reading of it; a node heartbeat with its
// values typed.
void TestJson::monitorFrames()
{
    // --frames 5 makes the monitor stop after five frames, so the run exits by itself within
    // RUN_LIMIT_MS.
    const Run run = runCli({"--json", "monitor", "--frames", "5"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QString problem;
    QVERIFY2(jqReadsEveryLine(run.out, &problem), qPrintable(problem));
    const QList<QJsonObject> frames = objects(run.out);
    QCOMPARE(frames.size(), 5);
    // The time must have millisecond precision and end in Z, meaning UTC, even though TZ is set to
    // Shanghai.
    const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    for (const QJsonObject &frame : frames) {
        QCOMPARE(frame.value("command").toString(), QStringLiteral("monitor"));
        QVERIFY2(isoTime.match(frame.value("time").toString()).hasMatch(), qPrintable(frame.value("time").toString()));
        QVERIFY(frame.value("direction").toString() == QLatin1String("from device")
                || frame.value("direction").toString() == QLatin1String("to device"));
        const QJsonObject connection = frame.value("connection").toObject();
        QCOMPARE(connection.value("type").toString(), QStringLiteral("serial"));
        QVERIFY(connection.value("key").toString().startsWith(QLatin1String("/dev/")));
        QVERIFY(frame.value("device").toObject().value("kind").isString());
        QVERIFY(frame.value("device").toObject().value("id").isString());
        // The function code is two uppercase hex digits.
        QVERIFY(QRegularExpression("^[0-9A-F]{2}$").match(frame.value("code").toString()).hasMatch());
        QVERIFY(frame.value("name").isString());
        QVERIFY(frame.value("summary").isString());
        QVERIFY(frame.value("values").isObject());
        // The \1 back-reference requires the hex dump to begin with the same byte twice, one of AA
        // to AD, followed by a space.
        QVERIFY(QRegularExpression("^(A[A-D]) \\1 ").match(frame.value("hex").toString()).hasMatch());
    }
    // The simulator's direct node sends heartbeats: 3.6 V at position 256.
    const auto heartbeat = std::find_if(frames.cbegin(), frames.cend(), [](const QJsonObject &frame) {
        // Takes the first frame from that node. The QVERIFY below requires at least one of them
        // among the five frames.
        return frame.value("device").toObject().value("id").toString() == QLatin1String("0D0E0F");
    });
    QVERIFY(heartbeat != frames.cend());
    QCOMPARE(heartbeat->value("code").toString(), QStringLiteral("A2"));
    const QJsonObject values = heartbeat->value("values").toObject();
    // QCOMPARE on doubles compares fuzzily, so 3.6 computed from a scaled raw value passes.
    QCOMPARE(values.value("voltage").toDouble(), 3.6);
    QCOMPARE(values.value("position").toInt(), 256);
    QVERIFY(values.value("magnetic").toObject().value("z").isDouble());
}

void TestJson::frameValues_data()
{
    // The device type is kept as int and cast back to DeviceType in frameValues.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    // Expected values are JSON text. frameValues parses the text and compares compact
    // serialisations, so line breaks inside these raw strings do not matter.
    QTest::addColumn<QByteArray>("values");

    QTest::newRow("car staying") << int(DEVICE_NODE) << 0x95 << QByteArray::fromHex("01000000050000")
                                 << QByteArray(R"({"channel":1,"occupancy":0.05,"gap":0,"vehicle":"staying"})");
    QTest::newRow("no car") << int(DEVICE_NODE) << 0x95 << QByteArray::fromHex("01000000000000")
                            << QByteArray(R"({"channel":1,"occupancy":0,"gap":0,"vehicle":"none"})");
    // Besides the fields of the rows above, the expected object starts with resendDelay.
    QTest::newRow("resent traffic, shifted by its delay byte")
        << int(DEVICE_NODE) << 0x96 << QByteArray::fromHex("0103000000050a00")
        << QByteArray(R"({"resendDelay":0.15,"channel":1,"occupancy":0.05,"gap":25.6,"vehicle":"passing"})");
    QTest::newRow("NB-IoT heartbeat") << int(DEVICE_NODE) << 0xA2
                                      << QByteArray::fromHex("0124000407ff380001000085" "1f5001f602")
                                      << QByteArray(R"({"voltage":3.6,"position":5,"magnetic":{"x":-200,"y":1,"z":0},
            "pci":7,"faults":[{"code":0,"text":"地磁传感器异常"},{"code":2,"text":"地磁基准值异常"}],
            "shakeHeartbeat":true,"toBackupServer0":false,"toBackupServer1":false,"signalStrength":31,
            "batteryPercent":80,"occupied":true,"snr":-10,"rsrq":2})");
    // A frame shorter than the decoder needs yields an empty object, not partial values.
    QTest::newRow("heartbeat too short") << int(DEVICE_NODE) << 0xA2 << QByteArray::fromHex("01240004070000000000")
                                         << QByteArray("{}");
    // The station's clock runs on the host's local time (Shanghai here).
    QTest::newRow("station heartbeat") << int(DEVICE_STATION) << 0x12 << QByteArray::fromHex("0178192d180305090702")
                                       << QByteArray(R"({"time":"2024-03-05T01:07:02.000Z","voltage":12,
            "temperature":25,"humidity":45})");
    // An unreadable date gives "time": null, while the other fields still decode.
    QTest::newRow("station heartbeat, clock no date") << int(DEVICE_STATION) << 0x12
                                                      << QByteArray::fromHex("0178192d180d05090702")
                                                      << QByteArray(R"({"time":null,"voltage":12,
            "temperature":25,"humidity":45})");
    // An unmeasured signal is given as null rather than as a number.
    QTest::newRow("forwarded, signal not measured")
        << int(DEVICE_STATION) << 0x60 << QByteArray::fromHex("010500000a")
        << QByteArray(R"({"source":{"code":5,"text":"5-天线_0"},"signalStrength":null,"delay":1})");
    QTest::newRow("forwarded with signal") << int(DEVICE_STATION) << 0x60 << QByteArray::fromHex("012d000000")
                                           << QByteArray(R"({"source":{"code":5,"text":"5-天线_0"},
            "signalStrength":5,"delay":0})");
    // The same short-frame rule holds for station frames.
    QTest::newRow("registration too short") << int(DEVICE_STATION) << 0x10 << QByteArray::fromHex("0101000000000102")
                                            << QByteArray("{}");
}

// The values of the reports the library decodes, against the design's
// byte vectors.
void TestJson::frameValues()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, values);
    FrameStruct frame;
    frame.type = DeviceType(type);
    // Station frames are decoded as long format and node frames as short.
    frame.longFormat = type == DEVICE_STATION;
    frame.code = code;
    frame.data = data;
    // fromJson gives an empty object both for "{}" and for malformed text. The next check tells
    // the two apart, so a typo in an expected literal fails instead of silently expecting nothing.
    const QJsonObject expected = QJsonDocument::fromJson(values).object();
    QVERIFY2(!expected.isEmpty() || values == "{}", values.constData());
    // Compact serialisation writes keys in sorted order, so the key order in an expected literal
    // does not matter; numbers and nulls must match exactly.
    QCOMPARE(QJsonDocument(FrameValues::of(frame)).toJson(QJsonDocument::Compact),
             QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

// A node's self-report carries its clock as seconds since 1970, UTC: given
// like every other time, with milliseconds and the zone.
void TestJson::selfReportTimeInUtc()
{
    FrameStruct frame;
    frame.type = DEVICE_NODE;
    frame.code = 0xA8;
    // Only the last four bytes are nonzero, so the expected time comes from them alone.
    frame.data = QByteArray(26, '\0') + QByteArray::fromHex("6553F100");
    // Because initTestCase set TZ to Shanghai, a conversion through local time would shift the
    // hour by eight. The Z string proves the value is treated as UTC.
    QCOMPARE(FrameValues::of(frame).value("time").toString(), QStringLiteral("2023-11-14T22:13:20.000Z"));
}

// Provides main with a QCoreApplication, which QProcess and the test slots run under without a
// GUI.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
