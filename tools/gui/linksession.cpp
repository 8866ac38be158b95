#include "linksession.h"

#include "link.h"
#include "connection/ktconnectionmanager.h"
#include "core/device/device.h"
#include "core/task/basetask.h"
#include "core/task/zivavovada.h"

namespace {

// A TCP server waits for stations as long as the window stays connected.
constexpr int LISTEN_SECONDS = 24 * 3600;
constexpr int STATION_LIST_DELAY_MS = 500;

// The host layer's reasons are phrases; the window shows them as sentences.
QString sentence(const QString &phrase)
{
    return phrase.isEmpty() ? phrase : phrase.at(0).toUpper() + phrase.mid(1);
}

} // namespace

LinkSession::LinkSession(QObject *parent)
    : QObject(parent),
      manager(new KTConnectionManager(this)),
      // The process's registry: its devices stay for the whole run.
      service(new ZIVAvovada(manager, ZIVAvovada::getInstance()->getDeviceManager(), this))
{
    stationListDelay.setSingleShot(true);
    stationListDelay.setInterval(STATION_LIST_DELAY_MS);
    connect(&stationListDelay, &QTimer::timeout, this, &LinkSession::listStations);
    silenceWatch.setInterval(1000);
    connect(&silenceWatch, &QTimer::timeout, this, &LinkSession::checkSilence);
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this](ConnectionType, const QString &key, const FrameStruct &frame) { frameCame(key, frame); });
}

LinkSession::~LinkSession()
{
    // Runners go before the service they run on, links before the
    // connection manager they close.
    qDeleteAll(findChildren<TaskRunner *>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<Link *>(QString(), Qt::FindDirectChildrenOnly));
}

void LinkSession::open(const ConnectionChoice &chosen, int linkGeneration)
{
    close();
    choice = chosen;
    generation = linkGeneration;
    // Unless told otherwise (--wait at start).
    if (choice.kind == ConnectionChoice::Listen && !choice.waitGiven)
        choice.waitSeconds = LISTEN_SECONDS;
    link = new Link(choice, this, manager);
    connect(link, &Link::ready, this,
            [this]() { setLinkState(Workbench::Open, tr("Connected: %1").arg(Workbench::describe(choice))); });
    connect(link, &Link::failed, this, [this](const QString &reason) {
        dropLink(reason);
        setLinkState(Workbench::Closed, tr("Connection failed: %1").arg(reason));
    });
    connect(link, &Link::lost, this, [this](const QString &reason) {
        const QString text = sentence(reason);
        dropLink(text);
        setLinkState(Workbench::Lost, text);
    });
    connect(link, &Link::stationsGone, this, &LinkSession::stationsGone);
    if (choice.kind == ConnectionChoice::Listen) {
        connect(manager, &KTConnectionManager::sigConnectionCome, link,
                [this](ConnectionType, const QString &key) { stationCame(key); });
        connect(manager, &KTConnectionManager::sigConnectionGone, link,
                [this](ConnectionType, const QString &key) { stationLeft(key); });
    }
    link->open();
}

void LinkSession::close()
{
    if (link == nullptr)
        return;
    dropLink(tr("The connection was closed."));
}

void LinkSession::run(const QString &command, const Plan &plan)
{
    lastContent.clear();
    problem.clear();
    runner = new TaskRunner(command, plan, service, this);
    connect(runner, &TaskRunner::taskStarted, this, &LinkSession::started);
    connect(runner, &TaskRunner::taskMessage, this, [this](BaseTask *, const QString &text) { emit taskMessage(text); });
    connect(runner, &TaskRunner::upgradeProgressed, this, &LinkSession::upgradeProgressed);
    connect(runner, &TaskRunner::taskFinished, this, [this](const TaskResult &result) {
        lastContent = result.content;
        emit taskFinished(result);
    });
    connect(runner, &TaskRunner::refused, this, [this](const QString &text) { problem = text; });
    connect(runner, &TaskRunner::finished, this, &LinkSession::finished);
    // The link went while the command was on its way here.
    if (state != Workbench::Open) {
        problem = tr("Not connected");
        runner->linkLost(problem);
    }
    runner->start();
}

void LinkSession::cancel()
{
    if (runner != nullptr)
        runner->cancel();
}

void LinkSession::setLinkState(Workbench::LinkState newState, const QString &text)
{
    state = newState;
    emit linkStateChanged(generation, newState, text);
}

// The running command ends as failed, never as done: nothing more can
// arrive for it.
void LinkSession::dropLink(const QString &reason)
{
    if (runner != nullptr) {
        problem = reason;
        runner->linkLost();
    }
    if (link != nullptr) {
        link->close();
        link->deleteLater();
        link = nullptr;
    }
    state = Workbench::Closed;
    if (!stationAt.isEmpty()) {
        stationAt.clear();
        listStations();
    }
}

// The server keeps listening, but the command's station is gone: it ends
// now, as it would with any lost link, and the lamp leaves green until a
// station dials in again.
void LinkSession::stationsGone(const QString &reason)
{
    const QString text = sentence(reason);
    if (runner != nullptr) {
        problem = text;
        runner->linkLost(text);
    }
    setLinkState(Workbench::Opening,
                 tr("%1; waiting for a station to dial in on port %2").arg(text).arg(choice.port));
}

void LinkSession::stationCame(const QString &key)
{
    stationAt.insert(key, QString());
    stationListDelay.start();
    if (state == Workbench::Opening && link != nullptr)
        setLinkState(Workbench::Open, tr("Connected: %1").arg(Workbench::describe(choice)));
}

void LinkSession::stationLeft(const QString &key)
{
    stationAt.remove(key);
    stationListDelay.start();
}

void LinkSession::frameCame(const QString &key, const FrameStruct &frame)
{
    if (frame.id == watchedId) {
        sinceHeard.start();
        endSilence();
    }
    // A station's own frames tell which station sits behind an address.
    const auto peer = stationAt.find(key);
    if (peer != stationAt.end() && frame.type == DEVICE_STATION && peer.value() != frame.id) {
        peer.value() = frame.id;
        if (!stationListDelay.isActive())
            stationListDelay.start();
    }
}

void LinkSession::listStations()
{
    QStringList lines;
    lines.reserve(stationAt.size());
    for (auto peer = stationAt.cbegin(); peer != stationAt.cend(); ++peer)
        lines << (peer.value().isEmpty() ? peer.key() : tr("%1 from %2").arg(peer.value(), peer.key()));
    lines.sort();
    emit stationsListed(lines);
}

// A relayed node answers inside its station's frames: the station is what
// is heard.
void LinkSession::started(BaseTask *task)
{
    watchedId = task->getDeployId().isEmpty() ? task->getDevice()->id : task->getDeployId();
    sinceHeard.start();
    silenceWatch.start();
    emit taskStarted(task->getInitMsg(), task->getLongestDuration());
}

void LinkSession::checkSilence()
{
    if (sinceHeard.elapsed() < SILENT_AFTER_MS)
        return;
    silentSeconds = int(sinceHeard.elapsed() / 1000);
    emit silence(silentSeconds);
}

void LinkSession::endSilence()
{
    if (silentSeconds == 0)
        return;
    silentSeconds = 0;
    emit silence(0);
}

void LinkSession::finished(TaskRunner::Outcome outcome)
{
    silenceWatch.stop();
    watchedId.clear();
    endSilence();
    runner->deleteLater();
    runner = nullptr;
    const bool early = outcome == TaskRunner::Refused || outcome == TaskRunner::LinkLost;
    emit commandFinished(outcome, early ? problem : lastContent);
}
