/*
 * Checks how NodeInfo turns one fixed-layout node-list record into display texts, whether it
 * recognises the end record, and how its ordering and setters behave. The record helper builds a
 * 20-byte record: three ID bytes, a state byte, a two-byte big-endian lost-minutes count, a mode
 * byte, three frequency bytes, two 0xEE filler bytes, a position index, a link byte, three version
 * bytes, one 0xEE byte and a two-byte big-endian heartbeat. Each test builds a NodeInfo from such
 * bytes and compares getter texts, so the expected strings, padding included, pin the formatting
 * down exactly.
 */
#include <QtTest>

#include <algorithm>

#include "core/device/nodeinfo.h"

namespace {

// A node-list record: ID, state, lost minutes, mode, frequency, position
// index, link byte, version and heartbeat at their offsets.
QByteArray record(const char *id, int state, int lostMinutes, int mode, const char *frequency, int position,
                  int link, const char *version, int heartbeat)
{
    // The ID, frequency and version each need exactly six hex digits; a shorter string shifts
    // every later field off its offset.
    QByteArray bytes = QByteArray::fromHex(id);
    bytes += char(state);
    // High byte first, and char() keeps only the low 8 bits: 1440 is 0x05A0, so it goes in as 0x05
    // then 0xA0.
    bytes += char(lostMinutes >> 8);
    bytes += char(lostMinutes);
    bytes += char(mode);
    bytes += QByteArray::fromHex(frequency);
    // The two filler bytes take offsets 10 and 11, which puts the position index at 12 and the
    // link byte at 13; the row cut with left(13) relies on that.
    bytes += QByteArray::fromHex("EEEE");
    bytes += char(position);
    bytes += char(link);
    bytes += QByteArray::fromHex(version);
    bytes += char(0xEE);
    bytes += char(heartbeat >> 8);
    bytes += char(heartbeat);
    return bytes;
}

} // namespace

class TestNodeInfo : public QObject
{
    Q_OBJECT
private slots:
    void decodesEveryColumn();
    void columns_data();
    void columns();
    void endRecord_data();
    void endRecord();
    void sortsByPositionThenId();
    void settersReplaceTexts();
};

void TestNodeInfo::decodesEveryColumn()
{
    // The frequency prints in decimal (0x065A6C is 416364), and position index 4 prints as 5,
    // right-aligned to three characters.
    const NodeInfo info(record("0A1B2C", 0x83, 1440, 0x12, "065A6C", 4, 0x2D, "010203", 300));
    QCOMPARE(info.getId(), QStringLiteral("0A1B2C"));
    QCOMPARE(info.getStateLogin(), QStringLiteral("√"));
    QCOMPARE(info.getStateAlive(), QStringLiteral("√"));
    QCOMPARE(info.getStateSet(), QStringLiteral("×"));
    QCOMPARE(info.getStateUpgrade(), QStringLiteral("×"));
    QCOMPARE(info.getStatePark(), QStringLiteral("√"));
    // Lost minutes under a day are right-aligned to eight characters.
    QCOMPARE(info.getLostTime(), QStringLiteral("    1440"));
    QCOMPARE(info.getNodeMode(), QStringLiteral("交通详情"));
    QCOMPARE(info.getFrequency(), QStringLiteral("416364"));
    QCOMPARE(info.getPosition(), QStringLiteral("  5"));
    QCOMPARE(info.getSourceInterface(), QStringLiteral("WL_0"));
    QCOMPARE(info.getSignalStrength(), QStringLiteral("5"));
    QCOMPARE(info.getVersion(), QStringLiteral("010203"));
    // The heartbeat is right-aligned to six characters.
    QCOMPARE(info.getHeartbeat(), QStringLiteral("   300"));
    // The record has no lock angle, so it stays a null QString until setLockAngle is called.
    QCOMPARE(info.getLockAngle(), QString());
    QVERIFY(!info.isEnd());
}

void TestNodeInfo::columns_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // In every row the signal text equals the link byte shifted right by three: 0x2D gives 5, 0xFF
    // gives 31, and 0x01, 0x03 and 0x00 give 0.
    QTest::addColumn<QStringList>("texts"); // lost time, mode, frequency, position, version, source, signal

    // Past a day the lost time is shown as whole days with a '>' mark, rounded down: 1441 minutes
    // gives 1, 4320 gives 3, and 65535 (about 45.5 days) gives 45.
    QTest::newRow("lost a day and a minute")
        << record("000001", 0x74, 1441, 0x01, "065A6C", 0, 0xFF, "0000FF", 0)
        << QStringList{"  >  1天", "静态停车", "416364", "  1", "0000FF", "NET_0", "31"};
    QTest::newRow("lost three days")
        << record("000001", 0, 4320, 0x08, "065A6C", 11, 0x01, "010203", 0)
        << QStringList{"  >  3天", "云锁Ⅰ型", "416364", " 12", "010203", "RS232_0", "0"};
    // A zero frequency prints as dashes, and with position index 0 the position is a dash too; the
    // next row shows that a non-zero index still prints as a number.
    QTest::newRow("never placed")
        << record("000001", 0, 0, 0xF9, "000000", 0, 0x03, "000000", 0)
        << QStringList{"       0", "云锁Ⅱ型", "------", "  -", "------", "蓝牙", "0"};
    QTest::newRow("position without frequency")
        << record("000001", 0, 0, 0x03, "000000", 4, 0x00, "000001", 0)
        << QStringList{"       0", "等待识别", "------", "  5", "000001", "其他", "0"};
    // Every field at its largest: frequency 0xFFFFFF is 16777215, position index 255 prints as
    // 256, and mode 0xFF gives the same text as mode 0x03.
    QTest::newRow("largest values")
        << record("FFFFFF", 0xFF, 0xFFFF, 0xFF, "FFFFFF", 0xFF, 0xFF, "FFFFFF", 0xFFFF)
        << QStringList{"  > 45天", "等待识别", "16777215", "256", "FFFFFF", "NET_0", "31"};
    // The record ends just before the link byte, so the version reads empty and the interface and
    // signal get the same texts as link byte 0x00, while the earlier columns still decode.
    QTest::newRow("cut before the link byte")
        << record("000001", 0, 0, 0x02, "065A6C", 0, 0x2D, "010203", 0).left(13)
        << QStringList{"       0", "交通详情", "416364", "  1", "", "其他", "0"};
}

void TestNodeInfo::columns()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, texts);
    const NodeInfo info(bytes);
    QCOMPARE(QStringList({info.getLostTime(), info.getNodeMode(), info.getFrequency(), info.getPosition(),
                          info.getVersion(), info.getSourceInterface(), info.getSignalStrength()}),
             texts);
}

void TestNodeInfo::endRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("end");
    // Only the first 17 bytes decide: 17 zeros mark the end whatever follows, but 16 zeros, a set
    // byte 16 or no bytes at all do not.
    QTest::newRow("17 zeros, tail anything") << QByteArray(17, '\0') + QByteArray::fromHex("123456") << true;
    QTest::newRow("exactly 17 zeros") << QByteArray(17, '\0') << true;
    QTest::newRow("16 zeros") << QByteArray(16, '\0') << false;
    QTest::newRow("byte 16 set") << QByteArray(16, '\0') + QByteArray::fromHex("01000000") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestNodeInfo::endRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, end);
    QCOMPARE(NodeInfo(bytes).isEnd(), end);
}

void TestNodeInfo::sortsByPositionThenId()
{
    // The second record has a zero frequency and position index 0, which shows as a dash. Sorting
    // puts it ahead of every numbered position, and the two records at position 1 fall back to ID
    // order.
    QList<NodeInfo> list{
        NodeInfo(record("000003", 0, 0, 0, "065A6C", 2, 0, "010203", 0)),
        NodeInfo(record("000009", 0, 0, 0, "000000", 0, 0, "010203", 0)),
        NodeInfo(record("000002", 0, 0, 0, "065A6C", 0, 0, "010203", 0)),
        NodeInfo(record("000001", 0, 0, 0, "065A6C", 0, 0, "010203", 0)),
    };
    QCOMPARE(list.at(1).getPosition(), QStringLiteral("  -"));
    std::sort(list.begin(), list.end());
    QStringList ids;
    for (const NodeInfo &info : list)
        ids << info.getId();
    QCOMPARE(ids, QStringList({"000009", "000001", "000002", "000003"}));
}

void TestNodeInfo::settersReplaceTexts()
{
    // Twenty zero bytes are an end record by the rules above; the setters still overwrite its
    // texts.
    NodeInfo info(QByteArray(20, '\0'));
    info.setPosition(QStringLiteral(" 10"));
    info.setId(QStringLiteral("00000A"));
    info.setLockAngle(QStringLiteral("90"));
    info.setStateAlive(QStringLiteral("√"));
    NodeInfo other(QByteArray(20, '\0'));
    other.setPosition(QStringLiteral("  9"));
    QCOMPARE(info.getLockAngle(), QStringLiteral("90"));
    QCOMPARE(info.getStateAlive(), QStringLiteral("√"));
    // The ordering follows the texts given to setPosition: '  9' ranks before ' 10', because both
    // are right-aligned to three characters.
    QVERIFY(other < info);
    QVERIFY(!(info < other));
}

QTEST_GUILESS_MAIN(TestNodeInfo)
#include "tst_nodeinfo.moc"
