#include <QtTest>

#include "channeloccupancy.h"
#include "core/common/options.h"
#include "core/device/station.h"

// The frequency scan result as a window charts it, read back from the
// library's own text of a station's running state.
class TestChannelOccupancy : public QObject
{
    Q_OBJECT
private slots:
    void occupancyFromStateText_data();
    void occupancyFromStateText();
};

void TestChannelOccupancy::occupancyFromStateText_data()
{
    QTest::addColumn<QByteArray>("scan");   // flag byte, then the four bitmap bytes
    QTest::addColumn<QList<int>>("occupied");

    QTest::newRow("no scan made") << QByteArray::fromHex("00FFFFFFFF") << QList<int>();
    QTest::newRow("first and last channel") << QByteArray::fromHex("0180000001") << QList<int>{0, 31};
    QTest::newRow("all free") << QByteArray::fromHex("0100000000") << QList<int>{};
    QTest::newRow("one byte's worth") << QByteArray::fromHex("0100A50000") << QList<int>{8, 10, 13, 15};
}

void TestChannelOccupancy::occupancyFromStateText()
{
    QFETCH(QByteArray, scan);
    QFETCH(QList<int>, occupied);
    QByteArray block(60, '\0');
    block.replace(14, scan.size(), scan);
    Station station;
    const QVector<bool> found = channelOccupancy(station.parseStatus(block));
    if (scan.at(0) == 0) {
        QVERIFY(found.isEmpty());
        return;
    }
    QCOMPARE(found.size(), FREQUENCIES.size());
    for (int channel = 0; channel < found.size(); ++channel)
        QCOMPARE(found.at(channel), occupied.contains(channel));
}

QTEST_GUILESS_MAIN(TestChannelOccupancy)
#include "tst_channeloccupancy.moc"
