// Firmware delivery through the task service to the simulator, in packets
// per second, against the aim of 3000 packets a second on loopback.

#include <QElapsedTimer>
#include <QTcpSocket>

#include <cstdio>

#include "benchservice.h"
#include "connection/ktserialport.h"
#include "connection/kttcpclient.h"
#include "core/task/upgrade2task.h"
#include "core/task/upgradenotifytask.h"
#include "simulator.h"

namespace {

const int IMAGE_SIZE = 256 * 1024;
const double AIM_PACKETS_PER_SECOND = 3000.0;

// A host transport for a DTU over TCP: the library's TCP client reads
// station frames only, and a host may bring its own transport.
class DtuTcpLink : public KTAbstractConnection
{
public:
    // Every chunk the socket reads is announced raw, then once per frame the DTU parser finds in
    // it, under the same key.
    explicit DtuTcpLink(quint16 port) : port(port)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = socket.readAll();
            emit sigGetData(key, bytes);
            for (const FrameStruct &frame : parser.Parse(bytes))
                emit sigGetFrame(key, frame);
        });
    }

    void sendData(const QByteArray &data) override
    {
        socket.write(data);
        emit sigDataSent(key, data);
    }
    bool start() override
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        key = QStringLiteral("127.0.0.1:%1").arg(port);
        // start() fails if the simulator does not accept within 1.5 s.
        return socket.waitForConnected(1500);
    }
    bool stop() override
    {
        socket.abort();
        return true;
    }
    ConnectionType getType() override { return CONNECTION_TCP_CLIENT; }

private:
    quint16 port;
    QTcpSocket socket;
    ProtocolParser parser{DEVICE_DTU};
};

// Packets per second from the first packet on the wire to the end of the
// task, which comes with the device's report of the whole image.
double deliver(BaseTask *task, int packets)
{
    // The clock is left unstarted. The first data sent through the connection manager starts it,
    // so task setup before the first packet is not timed.
    QElapsedTimer clock;
    const QMetaObject::Connection firstSend =
        QObject::connect(bench::service()->getConnectionManager(), &KTConnectionManager::sigDataSent,
                         [&clock] {
                             if (!clock.isValid())
                                 clock.start();
                         });
    const int state = bench::runTask(task);
    // Disconnected before returning, because the lambda holds a reference to this local clock.
    QObject::disconnect(firstSend);
    // A failed task, or one that sent nothing, rates as 0 packets per second.
    if (state != STATE_DONE || !clock.isValid())
        return 0;
    // For example, 2048 packets in 0.5 s: 2048 × 1e9 / 5e8 = 4096 packets per second.
    return packets * 1e9 / double(clock.nsecsElapsed());
}

// Missing the aim is only printed. The result is false only for a zero rate or an image the
// simulator did not end up with.
bool report(const char *name, double packetsPerSecond, bool imageArrived)
{
    std::printf("%-44s %8.0f packets/s  aim %.0f/s %s%s\n", name, packetsPerSecond, AIM_PACKETS_PER_SECOND,
                packetsPerSecond >= AIM_PACKETS_PER_SECOND ? "met" : "MISSED", imageArrived ? "" : "  IMAGE WRONG");
    return packetsPerSecond > 0 && imageArrived;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::quietLogs();
    Simulator simulator(bench::quietDevices());
    // The simulator serves one TCP port, read back with tcpPort(), and one pty, read back with
    // ptyPath(). Both must open before any delivery runs.
    if (!simulator.listenTcp(0) || !simulator.openPty()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    DeviceManager *devices = bench::service()->getDeviceManager();
    Device *station = devices->getStation(QStringLiteral("1234"));
    Device *dtu = devices->getDtu(QStringLiteral("112233"));
    const QByteArray image = bench::firmwareImage(IMAGE_SIZE);
    const QList<QByteArray> packets = bench::firmwarePackets(image);
    std::printf("firmware delivery, %d KiB image = %d packets, 127.0.0.1 to the simulator\n", IMAGE_SIZE / 1024,
                int(packets.size()));
    // Failures accumulate through &=, so every delivery still runs after an earlier one fails.
    bool ok = true;

    auto *client = new KTTcpClient;
    client->setTargetIp(QStringLiteral("127.0.0.1"));
    client->setTargetPort(simulator.tcpPort());
    ok &= bench::attach(client);
    // The station is notified before its image is delivered, and a notify that does not end done
    // fails the bench.
    ok &= bench::runTask(new UpgradeNotifyTask(station, false, 420300, IMAGE_SIZE / 1024)) == STATE_DONE;
    const double toStation = deliver(new Upgrade2Task(station, packets, false, QStringLiteral("020304")),
                                     int(packets.size()));
    ok &= report("station, device-driven, TCP client", toStation,
                 simulator.firmware(DEVICE_STATION, QStringLiteral("1234")) == image);

    // The DTU goes through this host-side link rather than KTTcpClient, which reads station frames
    // only.
    ok &= bench::attach(new DtuTcpLink(simulator.tcpPort()));
    const double toDtu = deliver(new UpgradeTask(dtu, packets, false), int(packets.size()));
    ok &= report("DTU, host-driven, TCP (host's own transport)", toDtu,
                 simulator.firmware(DEVICE_DTU, QStringLiteral("112233")) == image);

    // The same image goes to the same DTU again, this time over the simulator's pty.
    auto *line = new KTSerialPort;
    line->setPortName(simulator.ptyPath());
    ok &= bench::attach(line);
    const double toDtuSerial = deliver(new UpgradeTask(dtu, packets, false), int(packets.size()));
    ok &= report("DTU, host-driven, serial port (pty)", toDtuSerial,
                 simulator.firmware(DEVICE_DTU, QStringLiteral("112233")) == image);

    // All attached links are closed before the exit code is returned.
    bench::service()->getConnectionManager()->close();
    return ok ? 0 : 1;
}
