/*
 * Manages stations reached each on its own TCP port. Each Port owns a connection manager, a task
 * service on that manager, and a Link that opens the connection. When a Link is ready, scan() runs
 * a "scan station" plan on that port's service and collects the station IDs it reports.
 * portEnded() settles each port exactly once, with or without a failure, and counts down to
 * settled(). Frames from every port are passed on as frameCame(), and a lost link ends any running
 * scan and reports each found station as left.
 */
#include "tcpstations.h"

#include <QJsonArray>

#include "link.h"
#include "plan.h"
#include "taskrunner.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

// The manager is declared before the service and the link, which take its address while being
// constructed, so it is built first and destroyed last.
struct TcpStations::Port {
    Port(const ConnectionChoice &choice, DeviceManager *devices)
        : choice(choice), service(&manager, devices), link(choice, nullptr, &manager)
    {
    }

    QString address() const { return QStringLiteral("%1:%2").arg(choice.host).arg(choice.port); }

    ConnectionChoice choice;
    KTConnectionManager manager;
    ZIVAvovada service;
    Link link;
    std::unique_ptr<TaskRunner> scan;
    QStringList stationIds;   // found by the scan
    QString failure;          // why no station is reached through it
    bool settled = false;
};

TcpStations::TcpStations(const QList<ConnectionChoice> &choices, DeviceManager *devices, QObject *parent)
    : QObject(parent)
{
    for (const ConnectionChoice &choice : choices) {
        // Each Port lives behind a unique_ptr, so its address stays fixed as the vector grows, and
        // the lambdas below can keep the raw pointer.
        ports.push_back(std::make_unique<Port>(choice, devices));
        Port *port = ports.back().get();
        connect(&port->link, &Link::ready, this, [this, port]() { scan(port); });
        connect(&port->manager, &KTConnectionManager::sigFrameCome, this,
                [this](ConnectionType, const QString &, const FrameStruct &frame) { emit frameCame(frame); });
        connect(&port->link, &Link::failed, this, [this, port](const QString &reason) { portEnded(port, reason); });
        // A port that loses its link announces every station its scan found, each with the same
        // reason.
        connect(&port->link, &Link::lost, this, [this, port](const QString &reason) {
            if (port->scan)
                port->scan->linkLost(reason);
            for (const QString &id : qAsConst(port->stationIds))
                emit stationLeft(id, &port->service, reason);
        });
    }
}

TcpStations::~TcpStations()
{
    close();
}

void TcpStations::open()
{
    // The count is set before any port opens, so a port that fails at once still counts down from
    // the full number; with no ports the count stays 0 and settled() is not emitted.
    unsettled = int(ports.size());
    for (const std::unique_ptr<Port> &port : ports)
        port->link.open();
}

void TcpStations::close()
{
    for (const std::unique_ptr<Port> &port : ports) {
        // The running task is cancelled before its connection closes.
        port->service.cancelTask();
        port->link.close();
    }
}

ZIVAvovada *TcpStations::serviceOf(const QString &stationId) const
{
    for (const std::unique_ptr<Port> &port : ports) {
        // When more than one port lists the same ID, the first port in the list is used.
        if (port->stationIds.contains(stationId))
            return &port->service;
    }
    return nullptr;
}

QStringList TcpStations::stations() const
{
    QStringList ids;
    for (const std::unique_ptr<Port> &port : ports)
        ids << port->stationIds;
    ids.sort();
    return ids;
}

QStringList TcpStations::failures() const
{
    QStringList reasons;
    for (const std::unique_ptr<Port> &port : ports) {
        if (!port->failure.isEmpty())
            reasons << port->failure;
    }
    return reasons;
}

// The port's own station answers a station scan on its connection.
void TcpStations::scan(Port *port)
{
    CommandRequest request;
    request.connection = port->choice;
    request.command = QStringLiteral("scan");
    request.args << QStringLiteral("station");
    port->scan = std::make_unique<TaskRunner>(request.command, makePlan(request), &port->service);
    connect(port->scan.get(), &TaskRunner::taskFinished, this, [port](const TaskResult &result) {
        // IDs are taken from the scan result's "ids" array, and an ID already known is not added
        // twice.
        for (const QJsonValue &id : result.values.value(QStringLiteral("ids")).toArray()) {
            if (!port->stationIds.contains(id.toString()))
                port->stationIds << id.toString();
        }
    });
    connect(port->scan.get(), &TaskRunner::finished, this, [this, port]() {
        // The runner is still telling its end.
        port->scan.release()->deleteLater();
        // A scan counts as a failure only when no station answered; otherwise the port settles
        // with an empty failure.
        portEnded(port, port->stationIds.isEmpty() ? tr("no station answered on %1").arg(port->address()) : QString());
    });
    port->scan->start();
}

void TcpStations::portEnded(Port *port, const QString &failure)
{
    // Each port settles only once, so a failure that arrives after its scan has ended cannot count
    // twice; with three ports the count goes 3, 2, 1, 0, and settled() is emitted at 0.
    if (port->settled)
        return;
    port->settled = true;
    if (!failure.isEmpty()) {
        port->failure = failure;
        emit portFailed(failure);
    }
    if (--unsettled == 0)
        emit settled();
}
