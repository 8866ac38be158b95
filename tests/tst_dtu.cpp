/*
 * Tests a DTU's parameter block round trip. parseConfig turns a read block into text naming the
 * id, serial number and firmware version. buildConfigCmd then writes a 20-byte block from what was
 * read, using defaults where bytes are missing and forcing some bytes. parseStatus turns the
 * status bytes into one line per interface.
 */
#include <QtTest>

#include "core/device/dtu.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class TestDtu : public QObject
{
    Q_OBJECT
private slots:
    void freshDtuWritesDefaults();
    void readThenWrite_data();
    void readThenWrite();
    void parseStatus_data();
    void parseStatus();
};

void TestDtu::freshDtuWritesDefaults()
{
    Dtu dtu;
    QCOMPARE(dtu.getType(), DEVICE_DTU);
    // With nothing read, the write is the default 20 bytes.
    QCOMPARE(dtu.buildConfigCmd(), hex("00000000 00 FF 00 FF 80 80 80 FF 00000000 FFFFFFFF"));
}

void TestDtu::readThenWrite_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    // The first twelve bytes are three EE-tagged groups, read as firmware version, serial number
    // and id. In every row, the 77s at write offsets 5, 7 and 11 go out as FF, 35 at offset 8
    // gains its top bit as B5, and the last four bytes are FF.
    const QByteArray full = hex("EE 010203 EE 201908 EE 0A1B2C"
                                "01020304 10 77 20 77 35 B5 FF 77 AABBCCDD 7777");
    QTest::newRow("whole block")
        << full << QStringLiteral("透传模块ID：0x0A1B2C\n序列号：0x201908\n固件版本号：0x010203")
        << hex("01020304 10 FF 20 FF B5 B5 FF FF AABBCCDD FFFFFFFF");
    // A short read still writes all 20 bytes, the missing ones as zero, so
    // the trailing registers are not shifted.
    QTest::newRow("cut inside bytes 24..27")
        << full.left(26) << QStringLiteral("透传模块ID：0x0A1B2C\n序列号：0x201908\n固件版本号：0x010203")
        << hex("01020304 10 FF 20 FF B5 B5 FF FF AABB0000 FFFFFFFF");
    // Cut at 11 bytes, the text shows the id only as far as it was read, 0A1B. No byte past the
    // twelve-byte header arrives, so the write is all defaults.
    QTest::newRow("cut inside the ID")
        << full.left(11) << QStringLiteral("透传模块ID：0x0A1B\n序列号：0x201908\n固件版本号：0x010203")
        << hex("00000000 00 FF 00 FF 80 80 80 FF 00000000 FFFFFFFF");
    // Only two bytes of the four-byte field at offset 12 are read. They are written as 00000102,
    // and the rest stays at its defaults.
    QTest::newRow("cut inside value12")
        << full.left(14) << QStringLiteral("透传模块ID：0x0A1B2C\n序列号：0x201908\n固件版本号：0x010203")
        << hex("00000102 00 FF 00 FF 80 80 80 FF 00000000 FFFFFFFF");
    // An empty block still prints all three labels, with empty values.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("透传模块ID：0x\n序列号：0x\n固件版本号：0x")
                           << hex("00000000 00 FF 00 FF 80 80 80 FF 00000000 FFFFFFFF");
}

void TestDtu::readThenWrite()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    Dtu dtu;
    dtu.id = QStringLiteral("0A1B2C");
    QCOMPARE(dtu.parseConfig(block), text);
    QCOMPARE(dtu.buildConfigCmd(), written);
    // The parameter block names the module but does not change it.
    QCOMPARE(dtu.id, QStringLiteral("0A1B2C"));
    // The serial number and version reach only the returned text, not these fields.
    QCOMPARE(dtu.serialNumber, QString());
    QCOMPARE(dtu.appVersion, QString());
}

void TestDtu::parseStatus_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("text");
    // One byte per interface, in order. Bit 0 means the hardware is present and bit 1 means
    // initialisation succeeded, so 03 sets both, 01 only presence and 02 only initialisation.
    // Higher bits are ignored, as FC shows, and missing bytes read as zero.
    QTest::newRow("03 01 00 02") << hex("03010002")
                                 << QStringLiteral("\n无线串口    硬件存在  初始化成功"
                                                   "\n蓝牙模块    硬件存在  初始化失败"
                                                   "\nRS232      硬件不存在  初始化失败"
                                                   "\nUSB串口    硬件不存在  初始化成功");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("\n无线串口    硬件不存在  初始化失败"
                                             "\n蓝牙模块    硬件不存在  初始化失败"
                                             "\nRS232      硬件不存在  初始化失败"
                                             "\nUSB串口    硬件不存在  初始化失败");
    QTest::newRow("other bits ignored") << hex("FC FF")
                                        << QStringLiteral("\n无线串口    硬件不存在  初始化失败"
                                                          "\n蓝牙模块    硬件存在  初始化成功"
                                                          "\nRS232      硬件不存在  初始化失败"
                                                          "\nUSB串口    硬件不存在  初始化失败");
}

void TestDtu::parseStatus()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, text);
    Dtu dtu;
    QCOMPARE(dtu.parseStatus(status), text);
}

QTEST_GUILESS_MAIN(TestDtu)
#include "tst_dtu.moc"
