/*
 * Runs the simulation. The constructor builds one device per configured entry, ties each device
 * that names a station ID to that station, and then starts every device. listenTcp, connectTcp,
 * bindUdp and openPty create links and register them in links. The links report back through
 * deliver, sent, fault, linkUp and removeLink. deliver hands each host frame to the devices of the
 * addressed kind that the link reaches. transmit sends device frames back, through the relay
 * station for relayed nodes. Frames from server-mode clients are rewrapped as station frames and
 * delivered again.
 */
#include "simengine.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

#include "core/common/helper.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "simdtu.h"
#include "simframe.h"
#include "simnode.h"
#include "simptylink.h"
#include "simstation.h"
#include "simtcplinks.h"
#include "simudplink.h"

namespace {

// Index of the check byte in a long-layout station frame, counted after the two header bytes that
// serverMode prepends.
const int LONG_CHECK_AT = 8;

quint32 seedFrom(quint32 configured)
{
    // A configured seed of zero draws a system random seed, so a run can only be repeated with a
    // nonzero seed.
    return configured != 0 ? configured : QRandomGenerator::system()->generate();
}

} // namespace

SimEngine::SimEngine(const SimConfig &config)
    : settings(config), generator(seedFrom(config.seed))
{
    createDevices();
}

void SimEngine::createDevices()
{
    // Devices are appended in configuration order, so devices.at(i) matches
    // settings.devices.at(i). The relay loop below relies on this.
    for (const SimDeviceConfig &config : qAsConst(settings.devices)) {
        switch (config.type) {
        case DEVICE_STATION:
            devices.append(new SimStation(this, config));
            break;
        case DEVICE_NODE:
            devices.append(new SimNode(this, config));
            break;
        case DEVICE_DTU:
            devices.append(new SimDtu(this, config));
            break;
        }
        // Parenting to the engine ties each device's lifetime to the engine.
        devices.last()->setParent(this);
    }
    // Looked up by ID once each, so that the start stays linear in the
    // number of devices.
    QHash<QString, SimStation *> stations;
    for (SimDevice *device : qAsConst(devices)) {
        // With duplicate station IDs, insert keeps the last station, so nodes naming that ID
        // attach to it.
        if (device->type() == DEVICE_STATION)
            stations.insert(device->id(), static_cast<SimStation *>(device));
    }
    for (int i = 0; i < devices.size(); ++i) {
        // The station ID is upper-cased before lookup. An entry that names no existing station
        // gets no relay.
        SimStation *station = stations.value(settings.devices.at(i).stationId.toUpper());
        if (!station)
            continue;
        auto *node = static_cast<SimNode *>(devices.at(i));
        node->setRelay(station);
        station->attachNode(node);
    }
    // Devices start only after every relay is set, so a node's begin already sees its station.
    for (SimDevice *device : qAsConst(devices))
        device->begin();
}

SimDevice *SimEngine::find(DeviceType type, const QString &id) const
{
    for (SimDevice *device : devices) {
        // Only the argument is upper-cased, so callers may pass lower-case hex.
        if (device->type() == type && device->id() == id.toUpper())
            return device;
    }
    return nullptr;
}

void SimEngine::transmit(SimDevice *from, const QByteArray &frame, SimLink *via)
{
    // Frames of a relayed node never go on a link directly; their station forwards them.
    if (SimStation *station = from->relay()) {
        station->forward(frame, via);
        return;
    }
    if (via) {
        // A link that has already been removed from links is skipped, so a late reply to a closed
        // link is dropped.
        if (links.contains(via))
            via->send(frame);
        return;
    }
    // A null via broadcasts to every link that reaches the device.
    for (SimLink *link : linksReaching(from))
        link->send(frame);
}

QList<SimLink *> SimEngine::linksReaching(const SimDevice *device) const
{
    QList<SimLink *> reaching;
    for (SimLink *link : links) {
        if (link->reaches(device))
            reaching.append(link);
    }
    return reaching;
}

void SimEngine::log(int level, const QString &text)
{
    // Lower levels matter more: a line is emitted when its level is at most the configured
    // verbosity, so level 0 shows at any verbosity of zero or more.
    if (level <= settings.verbosity)
        emit logLine(text);
}

void SimEngine::problem(const QString &text)
{
    // Problems are kept for later reading, always logged at level 0, and signalled at once.
    problems.append(text);
    log(0, QStringLiteral("problem: ") + text);
    emit problemFound(text);
}

bool SimEngine::bindAddress(QHostAddress *address)
{
    if (simBindAddress(settings.bindAddress, address))
        return true;
    error = QStringLiteral("bad bind address \"%1\"").arg(settings.bindAddress);
    return false;
}

bool SimEngine::listenTcp(quint16 port, bool appServer)
{
    QHostAddress address;
    if (!bindAddress(&address))
        return false;
    auto *server = new QTcpServer(this);
    // On failure error records the port, address and reason, and the unused server is deleted.
    if (!server->listen(address, port)) {
        error = QStringLiteral("cannot listen on TCP port %1 of %2: %3")
                    .arg(port).arg(address.toString(), server->errorString());
        delete server;
        return false;
    }
    servers.append(server);
    (appServer ? appServerPort : tcpPort) = server->serverPort();
    connect(server, &QTcpServer::newConnection, this, [this, server, appServer]() {
        // Drains every pending connection, since one newConnection signal can cover several.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            SimLink *link = appServer ? static_cast<SimLink *>(new SimAppServerLink(this, socket))
                                      : new SimSocketLink(this, socket, QStringLiteral("tcp"));
            log(1, QStringLiteral("%1 has connected").arg(link->name()));
            addLink(link);
        }
    });
    log(1, QStringLiteral("%1 on %2:%3").arg(appServer ? QStringLiteral("application server")
                                                       : QStringLiteral("listening"),
                                             address.toString())
               .arg(server->serverPort()));
    return true;
}

bool SimEngine::connectTcp(const QString &host, quint16 port)
{
    bool any = false;
    for (SimDevice *device : qAsConst(devices)) {
        if (device->type() != DEVICE_STATION)
            continue;
        // One dialing link per station, each dialing the same host and port.
        auto *link = new SimDialLink(this, device, host, port);
        addLink(link);
        link->dial();
        any = true;
    }
    // Fails only when the configuration has no station at all.
    if (!any)
        error = QStringLiteral("no station to dial the host");
    return any;
}

bool SimEngine::bindUdp(quint16 port)
{
    QHostAddress address;
    if (!bindAddress(&address))
        return false;
    auto *link = new SimUdpLink(this);
    // bind writes its own message into error on failure.
    if (!link->bind(address, port, &error)) {
        delete link;
        return false;
    }
    udpPort = link->port();
    addLink(link);
    log(1, QStringLiteral("%1 is open").arg(link->name()));
    return true;
}

bool SimEngine::openPty()
{
    auto *link = new SimPtyLink(this, settings.wired);
    if (!link->open(&error)) {
        delete link;
        return false;
    }
    ptyPath = link->path();
    addLink(link);
    // No registration here: nothing tells when the host opens its end.
    log(1, QStringLiteral("%1 is open").arg(link->name()));
    return true;
}

void SimEngine::stop()
{
    // Servers are deleted at once. Links are only scheduled for deletion, but they leave links
    // first, so transmit no longer sends on them.
    qDeleteAll(servers);
    servers.clear();
    const QList<SimLink *> closing = links;
    links.clear();
    for (SimLink *link : closing)
        link->deleteLater();
}

void SimEngine::addLink(SimLink *link)
{
    links.append(link);
}

void SimEngine::removeLink(SimLink *link)
{
    links.removeAll(link);
}

void SimEngine::linkUp(SimLink *link)
{
    for (SimDevice *device : qAsConst(devices)) {
        // Each station that the link reaches is told the link is up.
        if (device->type() == DEVICE_STATION && link->reaches(device))
            static_cast<SimStation *>(device)->linkUp(link);
    }
}

void SimEngine::deliver(SimLink *link, const HostFrame &frame)
{
    ++counters.framesIn;
    logFrame(link, frame.bytes, true);
    // A long-format frame under the node header comes from a TCP client in server mode, not from a
    // node.
    if (frame.kind() == DEVICE_NODE && frame.longFormat) {
        serverMode(link, frame);
        return;
    }
    DeviceType target;
    // Station-level frames, node frames and long DTU frames have targets. Anything else, such as a
    // short DTU frame, is dropped.
    if (frame.isForStation())
        target = DEVICE_STATION;
    else if (frame.kind() == DEVICE_NODE)
        target = DEVICE_NODE;
    else if (frame.kind() == DEVICE_DTU && frame.longFormat)
        target = DEVICE_DTU;
    else
        return;
    // A copy is iterated, so the loop does not depend on devices staying unchanged while receive
    // runs.
    const QList<SimDevice *> candidates = devices;
    for (SimDevice *device : candidates) {
        if (device->type() == target && link->reaches(device))
            device->receive(frame, link);
    }
}

// The frames of a TCP client in server mode: a subscribe frame names the
// station, a forward frame carries a host frame without its header, whose
// check byte the client cleared.
void SimEngine::serverMode(SimLink *link, const HostFrame &frame)
{
    if (frame.code == FunctionCode::SUBSCRIBE) {
        link->subscribe(Helper::byteArray2String(frame.idField.mid(1)));
        return;
    }
    // A forward needs at least 7 data bytes so that the rebuilt frame reaches the check byte. Data
    // byte 3 becomes the code of the rebuilt frame and must select the long layout.
    if (frame.code != FunctionCode::SERVER_FORWARD || frame.data.size() < LONG_CHECK_AT - 1
        || FrameFormat::isShortLayout(byteAt(frame.data, 3))) {
        log(1, QStringLiteral("%1: not a station frame to forward").arg(link->name()));
        return;
    }
    // Prepends the two station header bytes in the host direction, making the client's data the ID
    // field onward.
    QByteArray inner = QByteArray(2, char(FrameFormat::headerByte(DEVICE_STATION, DIRECTION_TO_DEVICE))) + frame.data;
    inner[LONG_CHECK_AT] = 0;
    // The check is computed with the slot zeroed, so the XOR of the whole frame becomes zero,
    // which the reader requires.
    inner[LONG_CHECK_AT] = char(Helper::xorCheck(inner));
    // A fresh reader, so no bytes carry over between forwards. The rebuilt frame has a station
    // header and cannot loop back into serverMode.
    HostFrameReader reader;
    for (const HostFrame &hostFrame : reader.feed(inner))
        deliver(link, hostFrame);
}

void SimEngine::sent(SimLink *link, const QByteArray &frame)
{
    ++counters.framesOut;
    logFrame(link, frame, false);
}

void SimEngine::fault(SimLink *link, Fault kind)
{
    if (kind == FAULT_DROP)
        ++counters.dropped;
    else
        ++counters.corrupted;
    log(1, QStringLiteral("[%1] %2").arg(link->name(), kind == FAULT_DROP ? QStringLiteral("dropped")
                                                                          : QStringLiteral("corrupted")));
}

void SimEngine::logFrame(const SimLink *link, const QByteArray &frame, bool fromHost)
{
    // Returns before describe runs, which spares the decoding when frames are not logged.
    if (settings.verbosity < 1)
        return;
    emit logLine(QStringLiteral("[%1] %2 %3")
                     .arg(link->name(), fromHost ? QStringLiteral("<-") : QStringLiteral("->"),
                          frameText.describe(frame, fromHost, settings.verbosity)));
}
