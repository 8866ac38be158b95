/*
 * Checks the device registry: a lookup by kind and id returns one shared object per id in either
 * letter case, and a new object starts with fixed defaults. Ids of the wrong length break a
 * precondition. Each such call runs in a child process through runInChild, which is expected to
 * die at the assertion in devicemanager.cpp. All slots share one registry that is never deleted,
 * so devices made in one slot are still there in the next.
 */
#include <QtTest>

#include "core/device/devicemanager.h"
#include "core/device/node.h"
#include "deathtest.h"

class TestDeviceManager : public QObject
{
    Q_OBJECT
private slots:
    void sameObjectForSameId();
    void kindsNeverShareAnEntry();
    void newDevicesHaveDefaults();
    void idLengthIsAPrecondition_data();
    void idLengthIsAPrecondition();
};

namespace {

// Devices live as long as the process, like the registry that hands them out.
DeviceManager *const registry = new DeviceManager;

} // namespace

void TestDeviceManager::sameObjectForSameId()
{
    // An empty station id maps to "0000", and ids are stored upper-case, so "abcd" and "ABCD"
    // reach one entry.
    Device *station = registry->getStation(QString());
    QCOMPARE(station->id, QStringLiteral("0000"));
    QCOMPARE(station->getType(), DEVICE_STATION);
    QCOMPARE(registry->getStation(QString()), station);
    QCOMPARE(registry->getStation(QStringLiteral("0000")), station);
    QCOMPARE(registry->getStation(QStringLiteral("abcd")), registry->getStation(QStringLiteral("ABCD")));
    QCOMPARE(registry->getStation(QStringLiteral("abcd"))->id, QStringLiteral("ABCD"));

    Device *node = registry->getNode(QStringLiteral("abcdef"));
    QCOMPARE(registry->getNode(QStringLiteral("ABCDEF")), node);
    QCOMPARE(node->id, QStringLiteral("ABCDEF"));
    QCOMPARE(registry->getDtu(QStringLiteral("0a1b2c")), registry->getDtu(QStringLiteral("0A1B2C")));
}

void TestDeviceManager::kindsNeverShareAnEntry()
{
    // Nodes and DTUs both take six-character ids, but each kind keeps its own entries, so the same
    // id yields two objects.
    Device *node = registry->getNode(QStringLiteral("123456"));
    Device *dtu = registry->getDtu(QStringLiteral("123456"));
    QVERIFY(node != dtu);
    QCOMPARE(node->getType(), DEVICE_NODE);
    QCOMPARE(dtu->getType(), DEVICE_DTU);
    QCOMPARE(dtu->id, QStringLiteral("123456"));
}

void TestDeviceManager::newDevicesHaveDefaults()
{
    auto *node = qobject_cast<Node *>(registry->getNode(QStringLiteral("00FF01")));
    QVERIFY(node);
    QCOMPARE(node->stationId, QStringLiteral("0000"));
    QCOMPARE(node->frequency, 420300);
    QCOMPARE(node->channel, 256);
    QCOMPARE(node->writeMode, 0);

    // What a task decodes into a device is there for the next task.
    node->voltage = 3.3;
    QCOMPARE(qobject_cast<Node *>(registry->getNode(QStringLiteral("00ff01")))->voltage, 3.3);
}

void TestDeviceManager::idLengthIsAPrecondition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expression");
    // Stations need four characters, nodes and DTUs six. The expression is the assertion text the
    // child is expected to report.
    QTest::newRow("station of 3") << int(DEVICE_STATION) << "123" << "id.length() == 4";
    QTest::newRow("station of 6") << int(DEVICE_STATION) << "123456" << "id.length() == 4";
    QTest::newRow("empty node") << int(DEVICE_NODE) << "" << "id.length() == 6";
    QTest::newRow("node of 4") << int(DEVICE_NODE) << "1234" << "id.length() == 6";
    QTest::newRow("dtu of 7") << int(DEVICE_DTU) << "1234567" << "id.length() == 6";
}

void TestDeviceManager::idLengthIsAPrecondition()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, expression);
    // The failing assertion ends only the child, not this test process. The lambda captures kind
    // and id by value because it runs there.
    const DeathResult result = runInChild([kind, id] {
        switch (kind) {
        case DEVICE_STATION: registry->getStation(id); break;
        case DEVICE_NODE: registry->getNode(id); break;
        default: registry->getDtu(id); break;
        }
    });
    QVERIFY_DIED_AT(result, expression, QStringLiteral("core/device/devicemanager.cpp"));
}

QTEST_GUILESS_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
