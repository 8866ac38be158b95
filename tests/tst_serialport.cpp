#include <QtTest>

#include <memory>

#include "connection/ktconnectionmanager.h"
#include "connection/ktframecutter.h"
#include "connection/ktserialport.h"
#include "connection/ktstationresponder.h"
#include "connpty.h"
#include "connrecorder.h"
#include "faketransport.h"

namespace {
QByteArray deviceFrame(DeviceType type, const char *id, unsigned char code, const char *hexData)
{
    return FakeTransport::deviceFrame(type, QString::fromLatin1(id), code, QByteArray::fromHex(hexData));
}

// A heartbeat of station 1234 with sequence byte 05 and the answer it wants.
const QByteArray heartbeat = deviceFrame(DEVICE_STATION, "1234", 0x12, "05");
const QByteArray heartbeatAnswer = QByteArray::fromHex("ABAB0012341200013005");
} // namespace

// The serial transport against a pseudo-terminal playing the device.
class TestSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void framesComeGroupedByDeviceKind();
    void stationReportsAnsweredOnlyOnCable_data();
    void stationReportsAnsweredOnlyOnCable();
    void sendWritesBytesAndReportsThem();
    void portThatCannotOpen();
    void damagedFrameGivesWayWhenLineGoesQuiet();
    void unpluggedDeviceLosesTheLink();

private:
    QScopedPointer<ConnPty> pty;
    std::unique_ptr<KTSerialPort> serial;
};

void TestSerialPort::init()
{
    pty.reset(new ConnPty);
    QVERIFY(pty->isOpen());
    serial.reset(new KTSerialPort);
    serial->setPortName(pty->portPath());
}

void TestSerialPort::cleanup()
{
    serial->stop();
    serial.reset();
    connFlushDeletes();
    pty.reset();
}

void TestSerialPort::framesComeGroupedByDeviceKind()
{
    ConnRecorder recorder(serial.get());
    QVERIFY(serial->start());
    const QString key = pty->portPath();
    const QByteArray station = deviceFrame(DEVICE_STATION, "1234", 0x52, "0000000001AA");
    const QByteArray dtu = deviceFrame(DEVICE_DTU, "0A1B2C", 0xD2, "00");
    const QByteArray node = deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, "0102");
    const QByteArray nextStation = deviceFrame(DEVICE_STATION, "5678", 0x52, "07");

    // Byte order station, DTU, node, half a station frame.
    const QByteArray block = station + dtu + node + nextStation.left(5);
    pty->write(block);
    const QStringList firstBlock {
        ConnRecorder::dataLine(key, block),
        ConnRecorder::frameLine(key, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2),
        ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("1234"), 0x52),
        ConnRecorder::frameLine(key, DEVICE_DTU, QStringLiteral("0A1B2C"), 0xD2),
    };
    QTRY_COMPARE(recorder.events, firstBlock);

    recorder.events.clear();
    pty->write(nextStation.mid(5));
    const QStringList secondBlock {
        ConnRecorder::dataLine(key, nextStation.mid(5)),
        ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("5678"), 0x52),
    };
    QTRY_COMPARE(recorder.events, secondBlock);
}

void TestSerialPort::stationReportsAnsweredOnlyOnCable_data()
{
    QTest::addColumn<bool>("wired");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("heartbeat on cable") << true << heartbeat << heartbeatAnswer;
    QTest::newRow("heartbeat over radio") << false << heartbeat << QByteArray();
    // A node frame a station passes on keeps the short layout behind the
    // station's header: never answered.
    QTest::newRow("short station frame on cable")
        << true << QByteArray::fromHex("AAAA0A1B2CA2019F01") << QByteArray();
    QTest::newRow("parameter reply on cable")
        << true << deviceFrame(DEVICE_STATION, "1234", 0x52, "05") << QByteArray();
}

void TestSerialPort::stationReportsAnsweredOnlyOnCable()
{
    QFETCH(bool, wired);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, answer);

    serial->setIsWired(wired);
    ConnRecorder recorder(serial.get());
    // The manager has the reports answered; it releases the port.
    KTConnectionManager manager;
    manager.setConn(serial.release());
    QVERIFY(manager.open());
    pty->write(report);
    const QString key = pty->portPath();
    QStringList expected {ConnRecorder::dataLine(key, report),
                          ConnRecorder::frameLine(key, FakeTransport::parse(report).value(0))};
    // The answer follows its frame at once, within the same read.
    if (!answer.isEmpty())
        expected << ConnRecorder::sentLine(key, answer);
    QTRY_COMPARE(recorder.events, expected);
    QCOMPARE(pty->read(answer.size() + 1, answer.isEmpty() ? 300 : 2000), answer);
    manager.close();
    serial.reset(new KTSerialPort); // for cleanup()
}

void TestSerialPort::sendWritesBytesAndReportsThem()
{
    ConnRecorder recorder(serial.get());
    serial->sendData(heartbeatAnswer); // not started yet: nothing happens
    QVERIFY(serial->start());
    serial->sendData(QByteArray());
    serial->sendData(heartbeatAnswer);
    QCOMPARE(recorder.events, QStringList {ConnRecorder::sentLine(pty->portPath(), heartbeatAnswer)});
    QCOMPARE(pty->read(heartbeatAnswer.size() + 1, 1000), heartbeatAnswer);
}

void TestSerialPort::portThatCannotOpen()
{
    auto *absent = new KTSerialPort;
    absent->setPortName(QStringLiteral("/dev/parklink-no-such-port"));
    absent->stop(); // before any start: harmless
    KTConnectionManager manager;
    manager.setConn(absent);
    QVERIFY(!manager.open());
    QVERIFY(!manager.isOpen());
    absent->stop(); // after the failed start released the port itself
    absent->sendData(heartbeatAnswer);
    manager.close();
    connFlushDeletes();
}

void TestSerialPort::damagedFrameGivesWayWhenLineGoesQuiet()
{
    serial->setIsWired(true);
    serial->setResponder(KTStationResponder());
    ConnRecorder recorder(serial.get());
    QVERIFY(serial->start());
    const QString key = pty->portPath();
    const QByteArray request = deviceFrame(DEVICE_STATION, "1234", 0x30, "0000000A");
    const QByteArray node = deviceFrame(DEVICE_NODE, "0A1B2C", 0xA2, "0102");
    const QByteArray block = connDamagedLength(request, 0xF0) + request + node + heartbeat;
    pty->write(block);
    // The node frame passes at once; once the line is quiet, the station
    // frames behind the damaged one follow in order, and the heartbeat is
    // answered as it would have been at once.
    const QStringList recovered {
        ConnRecorder::dataLine(key, block),
        ConnRecorder::frameLine(key, DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2),
        ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("1234"), 0x30),
        ConnRecorder::frameLine(key, DEVICE_STATION, QStringLiteral("1234"), 0x12),
        ConnRecorder::sentLine(key, heartbeatAnswer),
    };
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, recovered,
                              connRecoveryWaitMs(KTFrameCutter::SERIAL_QUIET_GAP_FLOOR_MS));
    QCOMPARE(pty->read(heartbeatAnswer.size()), heartbeatAnswer);
}

void TestSerialPort::unpluggedDeviceLosesTheLink()
{
    auto *line = serial.release(); // the manager releases it
    KTConnectionManager manager;
    ConnRecorder recorder(&manager);
    manager.setConn(line);
    QVERIFY(manager.open());
    pty->unplug();
    QTRY_COMPARE(recorder.events.size(), 1);
    // How the line fails (a vanished device, a hang-up) is Qt's to say.
    const QString prefix = QStringLiteral("0 lost %1 串口").arg(pty->portPath());
    QVERIFY2(recorder.events.first().startsWith(prefix), qPrintable(recorder.events.first()));
    QVERIFY(!manager.isOpen());
    // The port went quiet: nothing more is reported, nothing is sent.
    manager.sendData(heartbeatAnswer);
    line->sendData(heartbeatAnswer);
    QTest::qWait(200);
    QCOMPARE(recorder.events.size(), 1);
    manager.close();
    manager.close();
    serial.reset(new KTSerialPort); // for cleanup()
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
