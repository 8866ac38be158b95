/*
 * Checks the Helper conversion, parsing, formatting, file, process and version functions and the
 * option tables with Qt Test, with each case as one private slot of TestHelper. Table-driven cases
 * pair an _data slot, which adds named columns and rows, with a slot that fetches one row at a
 * time through QFETCH and compares Helper's result. File tests work inside QTemporaryDir scratch
 * trees. Process tests start real processes: copies of /bin/sleep for exitApp, and this same test
 * binary for the default password, which is read at start-up. utc2String sets TZ for the rest of
 * the process, and writeVersion changes the current directory and then sets it back.
 */
#include <QtTest>

#include "core/common/helper.h"
#include "core/common/options.h"

#include <unistd.h>

// QTest runs the private slots in the order they are declared, and a slot named X_data supplies
// the rows for the slot X that follows it.
class TestHelper : public QObject
{
    Q_OBJECT
private slots:
    void hexConversions();
    void string2ByteArray_data();
    void string2ByteArray();
    void text2ByteArrayRoundTrip();
    void integers_data();
    void integers();
    void addresses();
    void isIp_data();
    void isIp();
    void strToULL_data();
    void strToULL();
    void displayTimeLength_data();
    void displayTimeLength();
    void getItem();
    void versions_data();
    void versions();
    void utc2String();
    void badInputNeverCrashes();

    void makeDirAcceptsBothSeparators();
    void delDirRemovesOnlyTheTree();
    void delDirDoesNotFollowLinks();
    void jsonFromFile();
    void writeVersion();
    void exitAppEndsOnlyTheNamedProcess();

    void optionTables();
    void defaultPasswordSetting();
};

void TestHelper::hexConversions()
{
    // byteArray2String writes two upper-case hex digits per byte with no separator, so a lone byte
    // 5 becomes "05" and an empty array gives an empty string.
    QCOMPARE(Helper::byteArray2String(QByteArray::fromHex("0A1B2C")), QStringLiteral("0A1B2C"));
    QCOMPARE(Helper::byteArray2String(QByteArray(1, char(5))), QStringLiteral("05"));
    QCOMPARE(Helper::byteArray2String(QByteArray()), QString());
    // byteArray2Text puts a space after every byte, including the last one, which is why results
    // from it are trimmed elsewhere before comparing.
    QCOMPARE(Helper::byteArray2Text(QByteArray::fromHex("0A1B2C")), QStringLiteral("0A 1B 2C "));
    QCOMPARE(Helper::byteArray2Text(QByteArray()), QString());
    // deleteAllSpace drops tabs and line breaks as well as plain spaces.
    QCOMPARE(Helper::deleteAllSpace(QStringLiteral(" A B\t\nC ")), QStringLiteral("ABC"));
    // addSpace pads on the right to the given width and leaves a longer string alone: "ab" to
    // width 5 gains three spaces, while "abcdef" to width 3 keeps all six characters.
    QCOMPARE(Helper::addSpace(QStringLiteral("ab"), 5), QStringLiteral("ab   "));
    QCOMPARE(Helper::addSpace(QStringLiteral("abcdef"), 3), QStringLiteral("abcdef"));
}

void TestHelper::string2ByteArray_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Text is read two characters at a time; an odd final digit becomes a byte of its own, so
    // "0A1B2" ends in 02.
    QTest::newRow("pairs") << "0A1B2C" << QByteArray::fromHex("0A1B2C");
    QTest::newRow("odd tail") << "0A1B2" << QByteArray::fromHex("0A1B02");
    // A pair that is not hex yields a zero byte rather than an error, and lower-case digits parse
    // like upper-case ones.
    QTest::newRow("not hex") << "ZZ" << QByteArray(1, char(0));
    QTest::newRow("lower case") << "ab" << QByteArray(1, char(0xAB));
    // Spaces are not removed first, so "A B" gives the two bytes 0A and 0B, not the single byte AB
    // that text2ByteArray would make of it.
    QTest::newRow("spaces are not skipped") << "A B" << QByteArray::fromHex("0A0B");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestHelper::string2ByteArray()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Helper::string2ByteArray(text), bytes);
}

void TestHelper::text2ByteArrayRoundTrip()
{
    // The bytes 00, FF, 7F and 80 cover both ends of the signed and unsigned ranges, and the round
    // trip through spaced text must give them back unchanged.
    const QByteArray bytes = QByteArray::fromHex("00FF7F80AA55");
    QCOMPARE(Helper::text2ByteArray(Helper::byteArray2Text(bytes)), bytes);
    // text2ByteArray accepts spaced and unspaced hex alike, and blanks around a single digit still
    // give the one byte 07.
    QCOMPARE(Helper::text2ByteArray(QStringLiteral("AA BB")), QByteArray::fromHex("AABB"));
    QCOMPARE(Helper::text2ByteArray(QStringLiteral("AABB")), QByteArray::fromHex("AABB"));
    QCOMPARE(Helper::text2ByteArray(QStringLiteral("  7 ")), QByteArray(1, char(7)));
}

void TestHelper::integers_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("bytes");
    // uint2ByteArray writes big-endian and keeps only the low bytes that fit, so 0x1234 in one
    // byte is 34.
    QTest::newRow("two bytes") << 0x1234u << 2 << QByteArray::fromHex("1234");
    QTest::newRow("one byte") << 0x1234u << 1 << QByteArray::fromHex("34");
    // A length above four is capped at four bytes, the width of the 32-bit uint.
    QTest::newRow("capped at four") << 0x01020304u << 6 << QByteArray::fromHex("01020304");
    // 300 is 0x12C, and one byte keeps only 0x2C.
    QTest::newRow("300 in one byte") << 300u << 1 << QByteArray::fromHex("2C");
    // Zero and negative lengths give an empty array rather than failing.
    QTest::newRow("zero length") << 5u << 0 << QByteArray();
    QTest::newRow("negative length") << 5u << -3 << QByteArray();
}

void TestHelper::integers()
{
    QFETCH(uint, value);
    QFETCH(int, length);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Helper::uint2ByteArray(value, length), bytes);
    // byteArray2Uint reads big-endian, uses at most the first four bytes (so 0102030405 gives
    // 0x01020304) and returns 0 for an empty array; these checks do not depend on the row and
    // repeat for each one.
    QCOMPARE(Helper::byteArray2Uint(QByteArray::fromHex("0102")), 0x0102u);
    QCOMPARE(Helper::byteArray2Uint(QByteArray::fromHex("0102030405")), 0x01020304u);
    QCOMPARE(Helper::byteArray2Uint(QByteArray()), 0u);
}

void TestHelper::addresses()
{
    // byteArray2Ip needs exactly four bytes: both three and five bytes give 0.0.0.0.
    QCOMPARE(Helper::byteArray2Ip(QByteArray::fromHex("C0A80164")), QStringLiteral("192.168.1.100"));
    QCOMPARE(Helper::byteArray2Ip(QByteArray::fromHex("C0A801")), QStringLiteral("0.0.0.0"));
    QCOMPARE(Helper::byteArray2Ip(QByteArray::fromHex("C0A8016401")), QStringLiteral("0.0.0.0"));
    // ip2BytaArray does not validate. Too few parts give FFFFFFFF, and with extra parts each of
    // the first four is read on its own: 300 keeps its low byte 0x2C, x counts as 0, and the fifth
    // part is dropped.
    QCOMPARE(Helper::ip2BytaArray(QStringLiteral("192.168.1.100")), QByteArray::fromHex("C0A80164"));
    QCOMPARE(Helper::ip2BytaArray(QStringLiteral("10.0.0")), QByteArray::fromHex("FFFFFFFF"));
    QCOMPARE(Helper::ip2BytaArray(QStringLiteral("300.x.1.2.9")), QByteArray::fromHex("2C000102"));
}

// Dotted-decimal IPv4 text as a person types it: octets are decimal even
// with leading zeros (never octal), and nothing but four of them passes.
void TestHelper::isIp_data()
{
    // bytes is checked only for rows marked valid, so the invalid rows leave it empty.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << "192.168.1.100" << true << QByteArray::fromHex("C0A80164");
    QTest::newRow("zero-padded octets are decimal") << "192.168.001.010" << true << QByteArray::fromHex("C0A8010A");
    QTest::newRow("leading zero, not octal") << "010.0.0.1" << true << QByteArray::fromHex("0A000001");
    QTest::newRow("08 is eight") << "192.168.1.08" << true << QByteArray::fromHex("C0A80108");
    QTest::newRow("edges") << "0.0.0.255" << true << QByteArray::fromHex("000000FF");
    QTest::newRow("octet above 255") << "10.0.0.256" << false << QByteArray();
    QTest::newRow("four digits") << "10.0.0.0255" << false << QByteArray();
    QTest::newRow("three parts") << "10.0.0" << false << QByteArray();
    QTest::newRow("five parts") << "1.2.3.4.5" << false << QByteArray();
    QTest::newRow("empty part") << "1..3.4" << false << QByteArray();
    // Signs, hex prefixes, surrounding whitespace, letters and non-ASCII digits such as the
    // Arabic-Indic one below are all rejected, even where a general number parser would take them.
    QTest::newRow("sign") << "+1.2.3.4" << false << QByteArray();
    QTest::newRow("hex octet") << "0x1.2.3.4" << false << QByteArray();
    QTest::newRow("blank around") << " 1.2.3.4" << false << QByteArray();
    QTest::newRow("line break") << "1.2.3.4\n" << false << QByteArray();
    QTest::newRow("letters") << "a.b.c.d" << false << QByteArray();
    QTest::newRow("other digits") << QString::fromUtf8("\u0661.2.3.4") << false << QByteArray();
    QTest::newRow("empty") << "" << false << QByteArray();
}

void TestHelper::isIp()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    // Only the rows that isIp accepts are converted, because ip2BytaArray returns bytes for
    // invalid text too.
    QCOMPARE(Helper::isIp(text), valid);
    if (valid)
        QCOMPARE(Helper::ip2BytaArray(text), bytes);
}

void TestHelper::strToULL_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("piece");
    QTest::addColumn<quint64>("value");
    // StrToULL parses the text in pieces of the given length and joins them, so an eleven-digit
    // decimal above the 32-bit range still comes out whole.
    QTest::newRow("long decimal") << "12345678901" << 10 << 4 << Q_UINT64_C(12345678901);
    QTest::newRow("hex") << "FFFFFFFFFF" << 16 << 4 << Q_UINT64_C(0xFFFFFFFFFF);
    // With pieces of two, "12zz34" splits into 12, zz and 34; the unparsable piece counts as 00,
    // which gives 120034.
    QTest::newRow("bad piece counts 0") << "12zz34" << 10 << 2 << Q_UINT64_C(120034);
    // A null string and a piece length of zero both give 0.
    QTest::newRow("null") << QString() << 10 << 4 << Q_UINT64_C(0);
    QTest::newRow("no piece length") << "123" << 10 << 0 << Q_UINT64_C(0);
}

void TestHelper::strToULL()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(int, piece);
    QFETCH(quint64, value);
    QCOMPARE(Helper::StrToULL(text, base, piece), value);
}

void TestHelper::displayTimeLength_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Units appear from the largest non-zero one down, and once a larger unit is shown every
    // smaller one follows even at zero, so 3600 gives hours, minutes and seconds.
    QTest::newRow("0") << 0 << QStringLiteral("0秒");
    QTest::newRow("59") << 59 << QStringLiteral("59秒");
    QTest::newRow("61") << 61 << QStringLiteral("1分1秒");
    QTest::newRow("3599") << 3599 << QStringLiteral("59分59秒");
    QTest::newRow("3600") << 3600 << QStringLiteral("1时0分0秒");
    QTest::newRow("86400") << 86400 << QStringLiteral("1天0时0分0秒");
    // 90061 is 86400 + 3600 + 60 + 1, which is one of each unit.
    QTest::newRow("90061") << 90061 << QStringLiteral("1天1时1分1秒");
}

void TestHelper::displayTimeLength()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(Helper::displayTimeLength(seconds), text);
}

void TestHelper::getItem()
{
    // getItem returns the entry at an index inside the list; a too-large index, a negative index
    // and an empty list all give an error text with the index in parentheses.
    QCOMPARE(Helper::getItem(PARITIES, 1), QStringLiteral("奇"));
    QCOMPARE(Helper::getItem(PARITIES, 3), QStringLiteral("数据错误(3)"));
    QCOMPARE(Helper::getItem(PARITIES, -1), QStringLiteral("数据错误(-1)"));
    QCOMPARE(Helper::getItem(QStringList(), 0), QStringLiteral("数据错误(0)"));
}

void TestHelper::versions_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("newer");
    // Versions compare part by part as numbers, with a missing part counting as zero, so 1.2
    // equals 1.2.0 and 1.10 is above 1.9; isNewVersion is true when the second argument is the
    // later version.
    QTest::newRow("trailing zero") << "1.2" << "1.2.0" << true << false;
    QTest::newRow("minor up") << "1.2" << "1.3" << false << true;
    QTest::newRow("patch up") << "1.2.3" << "1.2.4" << false << true;
    QTest::newRow("shorter second") << "1.2.3" << "1.2" << false << false;
    QTest::newRow("longer second") << "1.2" << "1.2.0.1" << false << true;
    QTest::newRow("numeric not text") << "1.10" << "1.9" << false << false;
}

void TestHelper::versions()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QFETCH(bool, newer);
    QCOMPARE(Helper::isSameVersion(first, second), same);
    QCOMPARE(Helper::isNewVersion(first, second), newer);
}

void TestHelper::utc2String()
{
    // Setting TZ and calling tzset makes local-time conversion use UTC for the rest of the
    // process, so the expected texts do not depend on the machine's zone.
    qputenv("TZ", "UTC");
    tzset();
    QCOMPARE(Helper::utc2String(0), QStringLiteral("1970/01/01 00:00:00"));
    QCOMPARE(Helper::utc2String(1700000000u), QStringLiteral("2023/11/14 22:13:20"));
    // The current-time getters can only be checked for shape: time with milliseconds, and date
    // plus time with milliseconds.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                .match(Helper::getCurrentTime()).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                .match(Helper::getCurrentDateTime()).hasMatch());
}

void TestHelper::badInputNeverCrashes()
{
    // A hex string of 1 << 20 characters exercises long input, and the other texts cover null,
    // empty, non-hex, a sign, bare dots and non-ASCII.
    const QString huge(1 << 20, QLatin1Char('F'));
    const QStringList texts = {QString(), QString(""), QStringLiteral("G"), QStringLiteral("-1"),
                               QStringLiteral("..."), QStringLiteral("中文"), huge};
    for (const QString &text : texts) {
        // Results are discarded here; the loop passes as long as no call crashes or asserts.
        Helper::string2ByteArray(text);
        Helper::text2ByteArray(text);
        Helper::ip2BytaArray(text);
        Helper::StrToULL(text, 16, 4);
        Helper::isSameVersion(text, text);
        Helper::isNewVersion(text, QStringLiteral("1.2"));
        Helper::byteArray2Ip(text.toUtf8());
        Helper::byteArray2Uint(text.toUtf8());
    }
    // 1048576 hex characters make 524288 bytes.
    QCOMPARE(Helper::string2ByteArray(huge).size(), huge.size() / 2);
}

void TestHelper::makeDirAcceptsBothSeparators()
{
    // QTemporaryDir removes its tree when it goes out of scope, so the file tests leave nothing
    // behind.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // A path that mixes backslash and slash must still create all three levels a, b and c.
    Helper::makeDir(scratch.filePath(QStringLiteral("a\\b/c")));
    QVERIFY(QDir(scratch.filePath(QStringLiteral("a/b/c"))).exists());
    Helper::makeDir(scratch.filePath(QStringLiteral("a/b/c"))); // existing levels are fine
    QVERIFY(QDir(scratch.filePath(QStringLiteral("a/b/c"))).exists());
}

void TestHelper::delDirRemovesOnlyTheTree()
{
    QTemporaryDir scratch;
    // The tree sits inside parent so the test can show that delDir stops at the path it is given.
    const QString tree = scratch.filePath(QStringLiteral("parent/tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub")));
    QFile file(tree + QStringLiteral("/sub/f.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QVERIFY(Helper::delDir(tree));
    QVERIFY(!QDir(tree).exists());
    QVERIFY(QDir(scratch.filePath(QStringLiteral("parent"))).exists());

    // An empty path is refused with false, while a path that does not exist counts as already
    // removed and gives true.
    QVERIFY(!Helper::delDir(QString()));
    QVERIFY(Helper::delDir(scratch.filePath(QStringLiteral("missing"))));
}

void TestHelper::delDirDoesNotFollowLinks()
{
    QTemporaryDir scratch;
    const QString outside = scratch.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QFile keep(outside + QStringLiteral("/keep"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    const QString tree = scratch.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree));
    // The link inside the tree points at a directory outside it; deleting the tree must remove the
    // link but keep the file the link leads to.
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/link")));

    QVERIFY(Helper::delDir(tree));
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep")));
}

void TestHelper::jsonFromFile()
{
    QTemporaryDir scratch;
    // The QFile is destroyed when the lambda returns, which closes and flushes it before
    // getJsonFromFile reads the path.
    auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(scratch.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    };
    QCOMPARE(Helper::getJsonFromFile(write(QStringLiteral("ok.json"), "{\"a\": 1}")).value(QStringLiteral("a")).toInt(), 1);
    // Only a top-level object counts: an array, broken JSON and a missing file all give an empty
    // object.
    QVERIFY(Helper::getJsonFromFile(write(QStringLiteral("array.json"), "[1, 2]")).isEmpty());
    QVERIFY(Helper::getJsonFromFile(write(QStringLiteral("bad.json"), "{\"a\": ")).isEmpty());
    QVERIFY(Helper::getJsonFromFile(scratch.filePath(QStringLiteral("missing.json"))).isEmpty());
}

void TestHelper::writeVersion()
{
    QTemporaryDir scratch;
    const QString previous = QDir::currentPath();
    // writeVersion writes VERSION into the current directory, so the test moves into the scratch
    // directory and moves back at the end.
    QVERIFY(QDir::setCurrent(scratch.path()));
    Helper::writeVersion(QStringLiteral("1.2.3"));
    Helper::writeVersion(QStringLiteral("1.2.4"));
    QFile file(QStringLiteral("VERSION"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The second call replaces the file's content instead of adding to it, and no line break
    // follows the value.
    QCOMPARE(file.readAll(), QByteArray("VERSION=1.2.4"));
    QDir::setCurrent(previous);
}

void TestHelper::exitAppEndsOnlyTheNamedProcess()
{
    // A copy of sleep under a name no other process has.
    QTemporaryDir scratch;
    // The process ID in the name keeps test runs that happen at the same time from sharing a
    // process name.
    const QString name = QStringLiteral("pl-exitapp-%1").arg(::getpid());
    const QString program = scratch.filePath(name);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess target;
    QProcess bystander;
    // Both processes sleep for 60 seconds, so they stay alive until something ends them.
    target.start(program, {QStringLiteral("60")});
    bystander.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    QVERIFY(target.waitForStarted());
    QVERIFY(bystander.waitForStarted());

    // exitApp matches the whole process name: a name with one extra letter matches nothing, and
    // the plain sleep running beside the target must survive.
    Helper::exitApp(name + QStringLiteral("x")); // no such process: nothing happens
    QCOMPARE(target.state(), QProcess::Running);
    Helper::exitApp(name);
    QVERIFY(target.waitForFinished(5000));
    QCOMPARE(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();

    // Empty names are passed to both exitApp and startApp, which must not crash the test.
    Helper::exitApp(QString());
    Helper::startApp(QString());
}

void TestHelper::optionTables()
{
    // These sizes and sample entries pin the option tables, so any entry that is added, removed or
    // moved fails here.
    QCOMPARE(AIR_RATES.size(), 6);
    QCOMPARE(BAUD_RATES.size(), 6);
    QCOMPARE(BAUD_RATES_EXT.size(), 8);
    QCOMPARE(BAUD_RATES_EXT.first(), QStringLiteral("1200"));
    QCOMPARE(BAUD_RATES_EXT.last(), QStringLiteral("115200"));
    QCOMPARE(DATA_BITS, QStringList({"5", "6", "7", "8"}));
    QCOMPARE(INTERFACE_NAMES.size(), 8);
    QCOMPARE(HARDWARE_INTERFACES.size(), 7);
    QCOMPARE(LOCK_ALARMS.size(), 8);
    // Some positions hold empty strings, such as the first lock alarm and node fault 5, and those
    // gaps count toward the table sizes.
    QVERIFY(LOCK_ALARMS.first().isEmpty());
    QCOMPARE(NODE_FAULTS.size(), 8);
    QVERIFY(NODE_FAULTS.at(5).isEmpty());
    QCOMPARE(NODE_WORK_TYPES.size(), 16);
    QCOMPARE(NODE_WORK_TYPES.at(3), QStringLiteral("3"));
    QCOMPARE(NODE_WORK_SUBTYPES.size(), 16);
    QCOMPARE(STATION_WORK_MODES.size(), 16);
    QCOMPARE(STATION_WORK_MODES.at(6), QStringLiteral("6-中继1(RS232-1)"));
    QCOMPARE(STATION_WORK_MODES.at(7), QStringLiteral("7"));
    QCOMPARE(FREQUENCIES.size(), 32);
    QCOMPARE(FREQUENCIES.first(), QStringLiteral("422300"));
    QCOMPARE(FREQUENCIES.last(), QStringLiteral("437800"));
    QCOMPARE(FREQUENCIES_SHORT.size(), 10);
    QCOMPARE(FREQUENCIES_SHORT.last(), QStringLiteral("436300"));
    QCOMPARE(FORWARD_INTERFACES.size(), 7);
    QCOMPARE(FORWARD_TYPES.size(), 5);
    QCOMPARE(AUX_FUNCTIONS.size(), 1);
    QCOMPARE(RJ45_ERRORS.size(), 4);
    QCOMPARE(MODEM_ERRORS.size(), 4);
    QCOMPARE(CHANNEL_NAMES.size(), 8);
    QCOMPARE(DEFAULT_NUMBER, QStringLiteral("2127"));
}

void TestHelper::defaultPasswordSetting()
{
    // The setting is read at start-up: check it in fresh processes.
    const QString self = QCoreApplication::applicationFilePath();
    // When the flag is set, this is the child run: it prints DEFAULT_PASSWORD to standard error
    // and returns before starting any children of its own.
    if (qEnvironmentVariableIsSet("PL_PRINT_PASSWORD")) {
        std::fputs(DEFAULT_PASSWORD.toUtf8().constData(), stderr);
        return;
    }
    // Each call starts the test binary again with only this slot named and the print flag set. The
    // password variable is removed first; a null setting leaves it unset, and any other setting
    // sets it.
    auto passwordWith = [&](const QByteArray &setting) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PL_PRINT_PASSWORD"), QStringLiteral("1"));
        env.remove(QStringLiteral("PARKLINK_DEFAULT_PASSWORD"));
        if (!setting.isNull())
            env.insert(QStringLiteral("PARKLINK_DEFAULT_PASSWORD"), QString::fromUtf8(setting));
        child.setProcessEnvironment(env);
        child.start(self, {QStringLiteral("defaultPasswordSetting")});
        child.waitForFinished();
        // Only the first line of standard error is kept, and the checks compare just its start.
        return QString::fromUtf8(child.readAllStandardError()).section(QLatin1Char('\n'), 0, 0);
    };
    // With the variable unset the built-in default applies, and with it set its value replaces the
    // default.
    QVERIFY(passwordWith(QByteArray()).startsWith(QStringLiteral("plxvqa904")));
    QVERIFY(passwordWith(QByteArray("site-secret")).startsWith(QStringLiteral("site-secret")));
}

QTEST_GUILESS_MAIN(TestHelper)
#include "tst_helper.moc"
