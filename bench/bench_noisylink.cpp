// A noisy line: how soon each transport delivers the frames held up behind
// a frame whose length byte was damaged, and how long a station firmware
// upgrade takes through the simulator on a clean line. With --noisy, only
// the upgrades, each on a clean line and then with frames dropped and
// corrupted; those take many minutes (make bench-noisy).

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "benchservice.h"
#include "connection/ktframecutter.h"
#include "connection/ktserialport.h"
#include "connection/kttcpclient.h"
#include "connection/kttcpserver.h"
#include "connection/ktudpclient.h"
#include "core/task/upgrade2task.h"
#include "core/task/upgradenotifytask.h"
#include "simframe.h"
#include "simulator.h"

namespace {

// Each transport's recovery is timed this many times, and its row shows the median and the maximum
// of those rounds.
const int ROUNDS = 20;
// Caps each recovery round and each connection wait. A round that times out still records its
// time, so a transport that never delivers shows a maximum near 10000 ms instead of failing.
const int WAIT_LIMIT_MS = 10000;
// A 200 KiB image. The same value divided by 1024 is printed and passed to the notice task as the
// size in KiB.
const int IMAGE_SIZE = 200 * 1024;
// The drop and corrupt rates go only to the simulator of a noisy upgrade run. Clean runs pass 0
// for both.
const double DROP_RATE = 0.2;
const double CORRUPT_RATE = 0.1;
// One hour per task, used for the clean runs too. Because the notice and the packet task each get
// the full limit, one upgrade can take up to two hours.
const int NOISY_TASK_LIMIT_MS = 3600000;

// The frame, then the same frame with its length byte turned into 0xF0 in
// front of it: the valid one is held up until the transport gives up.
QByteArray damagedThenValid(const QByteArray &frame, int lengthPos)
{
    // The damage goes into a copy, so the valid frame is appended unchanged. A 12-byte frame gives
    // 24 bytes, with the damaged copy in the first 12.
    QByteArray damaged = frame;
    damaged[lengthPos] = char(0xF0);
    return damaged + frame;
}

// Milliseconds from each write of `bytes` by the peer to the frame that
// the transport delivers from it.
std::vector<double> recoveryTimes(KTAbstractConnection *transport, const std::function<void()> &write)
{
    std::vector<double> times;
    for (int round = 0; round < ROUNDS; ++round) {
        // A fresh loop each round: the round's 10 s single-shot timer has the loop as its context,
        // so it dies with the loop and cannot end a later round early.
        QEventLoop loop;
        QElapsedTimer clock;
        // Connected before the write, so a frame delivered as soon as the event loop runs is not
        // missed.
        const auto delivered = QObject::connect(transport, &KTAbstractConnection::sigGetFrame, &loop, &QEventLoop::quit);
        QTimer::singleShot(WAIT_LIMIT_MS, &loop, &QEventLoop::quit);
        clock.start();
        write();
        loop.exec();
        // Drops this round's link to the loop before the next round makes its own.
        QObject::disconnect(delivered);
        // The time covers the write as well as the wait. nsecsElapsed keeps fractions of a
        // millisecond.
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

void reportRecovery(const char *link, int gapMs, const std::vector<double> &times)
{
    // The 1.0 percentile is the largest round.
    std::printf("%-28s gap %4d ms   median %6.1f ms   max %6.1f ms\n", link, gapMs, bench::percentile(times, 0.5),
                bench::percentile(times, 1.0));
}

void serialRecovery()
{
    // openpty's first descriptor, `device`, is the master end, which the benchmark writes into as
    // the peer. The transport opens the slave end by `name`.
    int device = -1;
    int port = -1;
    char name[256] = {};
    // If no pty can be had, the serial row is left out without a message.
    if (::openpty(&device, &port, name, nullptr, nullptr) != 0)
        return;
    // Raw mode on the slave end, so the line discipline passes the bytes through untouched.
    termios raw {};
    ::tcgetattr(port, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(port, TCSANOW, &raw);
    KTSerialPort serial;
    serial.setPortName(QString::fromLocal8Bit(name));
    // When start fails, no row is printed, but the port is still stopped and both descriptors are
    // closed below.
    if (serial.start()) {
        // Here the length byte of the station frame sits at index 7.
        const QByteArray bytes = damagedThenValid(buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x30,
                                                              QByteArray::fromHex("0000000A")), 7);
        const auto times = recoveryTimes(&serial, [&] {
            // Both frames go into the master end in one write. The result is ignored.
            const ssize_t written = ::write(device, bytes.constData(), size_t(bytes.size()));
            Q_UNUSED(written)
        });
        // The quiet gap the cutter computes for 57600 baud is printed next to the times for
        // comparison.
        reportRecovery("serial port (pty), 57600", KTFrameCutter::serialQuietGap(57600, 8, 0, 1), times);
    }
    serial.stop();
    ::close(port);
    ::close(device);
}

void tcpClientRecovery()
{
    QTcpServer peerServer;
    // Port 0 lets the system choose a free port, which serverPort then reports.
    peerServer.listen(QHostAddress::LocalHost, 0);
    KTTcpClient client;
    client.setTargetIp(QStringLiteral("127.0.0.1"));
    client.setTargetPort(peerServer.serverPort());
    // If either the client cannot start or no connection arrives in time, the TCP client row is
    // left out.
    if (!client.start() || !peerServer.waitForNewConnection(WAIT_LIMIT_MS))
        return;
    // The accepted socket acts as the device writing to the client.
    QTcpSocket *peer = peerServer.nextPendingConnection();
    const QByteArray bytes = damagedThenValid(buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x30,
                                                          QByteArray::fromHex("0000000A")), 7);
    reportRecovery("TCP client", KTFrameCutter::NETWORK_QUIET_GAP_MS, recoveryTimes(&client, [&] { peer->write(bytes); }));
    client.stop();
}

void udpRecovery()
{
    QUdpSocket peer;
    // Bound to port 0. The client is aimed at whatever port the system chose.
    peer.bind(QHostAddress(QHostAddress::LocalHost), 0);
    KTUdpClient client;
    client.setTargetIp(QStringLiteral("127.0.0.1"));
    client.setTargetPort(peer.localPort());
    client.start();
    client.sendData(QByteArray()); // tells the peer where we are
    if (!peer.waitForReadyRead(WAIT_LIMIT_MS))
        return;
    // The sender address and port of this first datagram are where every round's bytes are sent.
    const QNetworkDatagram hello = peer.receiveDatagram();
    // In this node frame the length byte sits at index 6, one earlier than in the station frames.
    const QByteArray bytes = damagedThenValid(buildDeviceFrame(DEVICE_NODE, QStringLiteral("0A1B2C"), 0xA2,
                                                          QByteArray::fromHex("0102")), 6);
    reportRecovery("UDP", KTFrameCutter::NETWORK_QUIET_GAP_MS, recoveryTimes(&client, [&] {
                       peer.writeDatagram(bytes, hello.senderAddress(), quint16(hello.senderPort()));
                   }));
    client.stop();
}

void tcpServerRecovery()
{
    // A port that is free now: the server does not tell the one it got.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closed so the server can bind the same port right after.
    probe.close();
    KTTcpServer server;
    server.setAddress(QStringLiteral("127.0.0.1"));
    server.setPort(port);
    if (!server.start())
        return;
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, port);
    if (!station.waitForConnected(WAIT_LIMIT_MS))
        return;
    const QByteArray bytes = damagedThenValid(buildDeviceFrame(DEVICE_STATION, QStringLiteral("1234"), 0x12,
                                                          QByteArray::fromHex("05")), 7);
    // Discards anything the server writes back to the station.
    QObject::connect(&station, &QTcpSocket::readyRead, &station, [&station] { station.readAll(); });
    // The times are taken from the server's own sigGetFrame.
    reportRecovery("TCP server, per station", KTFrameCutter::NETWORK_QUIET_GAP_MS,
                   recoveryTimes(&server, [&] { station.write(bytes); }));
    server.stop();
}

SimConfig stationOnly(double dropRate, double corruptRate)
{
    SimConfig config;
    QString error;
    // The error text is not checked. The station's id matches the one upgradeStation looks up.
    config.addDevice(DEVICE_STATION, QStringLiteral("1234"), &error);
    config.reportPeriodMs = 0;
    config.nodeHeartbeatMs = 0;
    config.verbosity = 0;
    config.seed = 5;
    config.dropRate = dropRate;
    config.corruptRate = corruptRate;
    return config;
}

// Seconds for the whole upgrade, notice included; negative when it failed
// or the image on the station differs from the file.
double upgradeStation(KTAbstractConnection *transport, const Simulator &simulator, const QByteArray &image,
                      const QList<QByteArray> &packets, int limitMs)
{
    // Looked up through the service by the same id the simulator was given.
    Device *station = bench::service()->getDeviceManager()->getStation(QStringLiteral("1234"));
    // Fails before the clock starts, so a failed attach costs no time.
    if (!bench::attach(transport))
        return -1;
    QElapsedTimer clock;
    clock.start();
    // The notice must finish with STATE_DONE before the packets are sent. Any other state ends the
    // upgrade with -1.
    if (bench::runTask(new UpgradeNotifyTask(station, false, 420300, IMAGE_SIZE / 1024), limitMs) != STATE_DONE)
        return -1;
    if (bench::runTask(new Upgrade2Task(station, packets, false, QStringLiteral("020304")), limitMs) != STATE_DONE)
        return -1;
    // Read before the firmware comparison, which is not counted.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Even when both tasks are done, a stored image that differs from the file gives -1.
    return simulator.firmware(DEVICE_STATION, QStringLiteral("1234")) == image ? seconds : -1;
}

bool upgrades(bool withNoise)
{
    // The image and its packets are built once and shared by every run.
    const QByteArray image = bench::firmwareImage(IMAGE_SIZE);
    const QList<QByteArray> packets = bench::firmwarePackets(image);
    std::printf("station upgrade, %d KiB = %d packets, simulator on 127.0.0.1", IMAGE_SIZE / 1024, int(packets.size()));
    if (withNoise)
        std::printf("; noisy: drop %.1f, corrupt %.1f\n", DROP_RATE, CORRUPT_RATE);
    else
        std::printf(" (a noisy line: bench_noisylink --noisy)\n");
    bool ok = true;
    // One row per transport: the TCP client first, then the serial port.
    for (const bool serial : {false, true}) {
        std::printf("%-28s", serial ? "serial port (pty)" : "TCP client");
        bool rowOk = true;
        // The clean run comes first. Without noise the loop stops after it, so each row has one
        // run.
        for (const bool noisy : {false, true}) {
            if (noisy && !withNoise)
                break;
            // A fresh simulator each run, so neither the noise settings nor the stored firmware
            // carry over.
            Simulator simulator(noisy ? stationOnly(DROP_RATE, CORRUPT_RATE) : stationOnly(0, 0));
            // The simulator opens both TCP and the pty whichever transport is used. Either failure
            // ends the whole table with false.
            if (!simulator.listenTcp(0) || !simulator.openPty()) {
                std::fprintf(stderr, "simulator: %s\n", qPrintable(simulator.errorString()));
                return false;
            }
            KTAbstractConnection *transport = nullptr;
            if (serial) {
                auto *line = new KTSerialPort;
                line->setPortName(simulator.ptyPath());
                transport = line;
            } else {
                auto *client = new KTTcpClient;
                client->setTargetIp(QStringLiteral("127.0.0.1"));
                client->setTargetPort(simulator.tcpPort());
                transport = client;
            }
            const double seconds = upgradeStation(transport, simulator, image, packets, NOISY_TASK_LIMIT_MS);
            // Closes the service's connection before this run's simulator goes out of scope.
            bench::service()->getConnectionManager()->close();
            // Failures return -1, so only a positive time counts as success.
            rowOk &= seconds > 0;
            std::printf(" %s %7.1f s%s", noisy ? "  noisy" : "clean", seconds, seconds > 0 ? "" : " FAILED");
            // Flushed after each run, since a noisy run can take minutes.
            std::fflush(stdout);
        }
        // The mark appears only when every run in the row passed.
        std::printf("%s\n", rowOk ? "   image equal" : "");
        ok &= rowOk;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::quietLogs();
    // With --noisy only the upgrades run, clean and then noisy, and the recovery rows are skipped.
    if (QCoreApplication::arguments().contains(QStringLiteral("--noisy")))
        return upgrades(true) ? 0 : 1;
    std::printf("recovery after a damaged length byte: damaged frame and a valid one written together, "
                "time until the valid one is delivered, %d rounds\n", ROUNDS);
    serialRecovery();
    tcpClientRecovery();
    udpRecovery();
    tcpServerRecovery();
    // Clean upgrades follow the recovery rows. The exit code is 1 if any run failed.
    return upgrades(false) ? 0 : 1;
}
