#ifndef PARKLINK_BENCH_STATIONCROWD_H
#define PARKLINK_BENCH_STATIONCROWD_H

// A crowd of stations dialling into a host's TCP server, lean enough to
// keep up with a thousand of them reporting every 100 ms on a small
// machine: each station's frames are built once, a single timer sends
// whatever is due, and the host's answers are read and counted but not
// checked (the simulator checks them; a crowd of it cannot keep up). Each
// station forwards one node whose space changes now and then; when each
// change left is kept for the latency figures.
//
// Run it in a thread of its own, so that whoever reads the back-end does
// not hold up its timer; read its figures once the thread has ended.

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"
#include "simframe.h"
#include "simparking.h"

namespace bench {

class StationCrowd : public QObject
{
public:
    struct Plan {
        quint16 port = 0;
        QStringList stations;   // each forwards the node of the same index
        QStringList nodes;
        int reportPeriodMs = 100;
        int parkingPeriodMs = 3000;
        int durationMs = 30000;
    };

    // What the crowd did, for the figures.
    struct Figures {
        qint64 reportsSent = 0;      // heartbeat and time request pairs
        qint64 reportsSkipped = 0;   // due more than a period ago, given up
        qint64 bytesIn = 0;          // the host's answers
        qint64 connected = 0;
        qint64 dialFailures = 0;
        std::vector<qint64> lateMs;  // how long after its time each pair left
        double seconds = 0;
    };

    explicit StationCrowd(const Plan &plan) : plan(plan) {}

    // In the crowd's thread: dials every station and reports until the
    // duration has passed; the stations stay connected, silent, until
    // hangUp(), so that nothing still on its way to the host is cut off.
    void run()
    {
        const int count = int(plan.stations.size());
        stations.resize(size_t(count));
        changesSent.assign(size_t(count), {});
        for (int i = 0; i < count; ++i)
            dial(i);
        clock.start();
        for (int i = 0; i < count; ++i) {
            stations[size_t(i)].nextReportMs = qint64(i) * plan.reportPeriodMs / count;
            stations[size_t(i)].nextChangeMs = plan.parkingPeriodMs + qint64(i) * 7 % plan.parkingPeriodMs;
        }
        ticker = new QTimer(this);
        ticker->setTimerType(Qt::PreciseTimer);
        QObject::connect(ticker, &QTimer::timeout, this, [this] { tick(); });
        ticker->start(TICK_MS);
    }

    // In the crowd's thread.
    void hangUp()
    {
        // Hung up and gone in the thread that owns the sockets.
        stations.clear();
    }

    bool finished() const { return over.load(); }
    const Figures &figures() const { return result; }
    // When each parking change of node i left, in ms since the epoch, in
    // the order occupied, free, occupied...
    const std::vector<std::vector<qint64>> &changes() const { return changesSent; }

private:
    static const int TICK_MS = 5;
    static const int REDIAL_MS = 500;

    struct Station {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray reports;   // a heartbeat and a time request
        qint64 nextReportMs = 0;
        qint64 nextChangeMs = 0;
        int changes = 0;
    };

    // Sequence, 12.0 V, 25 °C, 60 %, and the station's clock: always the
    // same, so the station's state changes only when it comes and goes.
    static QByteArray heartbeatData()
    {
        const QDateTime now = QDateTime::currentDateTime();
        return QByteArray(1, '\1') + char(0x78) + char(25) + char(60) + char(now.date().year() - 2000)
            + char(now.date().month()) + char(now.date().day()) + char(now.time().hour())
            + char(now.time().minute()) + char(now.time().second());
    }

    void dial(int i)
    {
        Station &station = stations[size_t(i)];
        const QString id = plan.stations.at(i);
        station.reports = buildDeviceFrame(DEVICE_STATION, id, FunctionCode::STATION_HEARTBEAT, heartbeatData())
            + buildDeviceFrame(DEVICE_STATION, id, FunctionCode::STATION_TIME, QByteArray(1, '\2'));
        station.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = station.socket.get();
        QObject::connect(socket, &QTcpSocket::connected, this, [this, socket, id] {
            ++result.connected;
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Sequence, work mode, four spare bytes, the firmware version.
            const QByteArray registration = QByteArray(6, '\0') + QByteArray::fromHex("010210");
            socket->write(buildDeviceFrame(DEVICE_STATION, id, FunctionCode::STATION_REGISTRATION, registration));
        });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { result.bytesIn += socket->readAll().size(); });
        // A host slow to accept a thousand stations at once may turn some
        // away; they dial again, as stations do.
        QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
            ++result.dialFailures;
            if (!over)
                QTimer::singleShot(REDIAL_MS, socket, [this, socket] { socket->connectToHost(QHostAddress::LocalHost, plan.port); });
        });
        socket->connectToHost(QHostAddress::LocalHost, plan.port);
    }

    void tick()
    {
        const qint64 now = clock.elapsed();
        if (now >= plan.durationMs) {
            finish();
            return;
        }
        for (size_t i = 0; i < stations.size(); ++i) {
            Station &station = stations[i];
            if (station.socket->state() != QAbstractSocket::ConnectedState)
                continue;
            if (station.nextReportMs <= now)
                report(&station, now);
            if (station.nextChangeMs <= now)
                changeParking(&station, int(i), now);
        }
    }

    void report(Station *station, qint64 now)
    {
        const qint64 late = now - station->nextReportMs;
        if (late >= plan.reportPeriodMs) {
            const qint64 missed = late / plan.reportPeriodMs;
            result.reportsSkipped += missed;
            station->nextReportMs += missed * plan.reportPeriodMs;
        }
        result.lateMs.push_back(now - station->nextReportMs);
        station->socket->write(station->reports);
        ++result.reportsSent;
        station->nextReportMs += plan.reportPeriodMs;
    }

    void changeParking(Station *station, int i, qint64 now)
    {
        const SimParkingStep step{0, station->changes % 2 == 0 ? SimParkingStep::Occupied : SimParkingStep::Free};
        const QByteArray nodeFrame = buildDeviceFrame(DEVICE_NODE, plan.nodes.at(i), step.code(), step.data(char(station->changes), 1));
        // The station's sequence, radio channel 0 at signal strength 20,
        // and no forwarding delay.
        const QByteArray prefix = QByteArray(1, '\3') + char(20 << 3 | 5) + QByteArray(3, '\0');
        station->socket->write(buildDeviceFrame(DEVICE_STATION, plan.stations.at(i), FunctionCode::STATION_FORWARD,
                                                Relay::forwardData(prefix, nodeFrame)));
        changesSent[size_t(i)].push_back(QDateTime::currentMSecsSinceEpoch());
        ++station->changes;
        // A station that dialled in late starts its changes then, not with
        // a burst of the ones it missed.
        station->nextChangeMs = qMax(station->nextChangeMs + plan.parkingPeriodMs, now + plan.parkingPeriodMs / 2);
    }

    void finish()
    {
        ticker->stop();
        result.seconds = clock.elapsed() / 1000.0;
        over = true;
    }

    Plan plan;
    std::vector<Station> stations;
    std::vector<std::vector<qint64>> changesSent;
    QElapsedTimer clock;
    QTimer *ticker = nullptr;
    Figures result;
    std::atomic<bool> over{false};
};

} // namespace bench

#endif // PARKLINK_BENCH_STATIONCROWD_H
