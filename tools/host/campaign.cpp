#include "campaign.h"

#include "argcheck.h"
#include "campaignlane.h"
#include "sitedatabase.h"

namespace {

// Bounds how long a pause set by another process in the campaign's state row goes unnoticed.
constexpr int STATE_POLL_MS = 1000;

DeviceType selectedKind(const CampaignRecord &record)
{
    // DEVICE_NODE stays the kind when the selection's "kind" text does not set it through kindOf.
    DeviceType kind = DEVICE_NODE;
    SiteDatabase::kindOf(record.selection.value(QStringLiteral("kind")).toString(), &kind);
    return kind;
}

} // namespace

Campaign::Campaign(SiteDatabase *site, const CampaignRecord &record, const ConnectionChoice &connection,
                   ServiceFor services, int idleSeconds, bool parallel, QObject *parent)
    : QObject(parent),
      site(site),
      store(site->connection()),
      record(record),
      connection(connection),
      services(std::move(services)),
      idleSeconds(idleSeconds),
      parallel(parallel)
{
    statePoll.setInterval(STATE_POLL_MS);
    connect(&statePoll, &QTimer::timeout, this, &Campaign::pollState);
}

Campaign::~Campaign() = default;

void Campaign::start(bool failedOnly)
{
    // A stored action that no longer parses stops the run with the usage text before any device is
    // selected or the campaign is marked running.
    try {
        action = CampaignAction::fromJson(record.action, selectedKind(record));
    } catch (const UsageError &error) {
        finish(QStringLiteral("stopped"), error.text);
        return;
    }
    // For an upgrade, a firmware file that differs from the one hashed at creation stops the run
    // before any device is touched.
    const QString imageProblem = action.imageProblem();
    if (!imageProblem.isEmpty()) {
        finish(QStringLiteral("stopped"), imageProblem);
        return;
    }
    // With failedOnly only 'failed' devices are worked. Otherwise 'pending' and 'running' ones are
    // worked, and devices already failed count toward the failure limit. For example, three
    // earlier failures set failed to 3 before the first wave.
    for (const CampaignDevice &device : store.devices(record.id)) {
        const bool retried = device.state == QLatin1String("failed");
        // A device left 'running' was cut off mid-task: it is worked again,
        // and its first read tells whether the action already took.
        const bool unfinished = device.state == QLatin1String("pending") || device.state == QLatin1String("running");
        if (failedOnly ? retried : unfinished)
            todo << device;
        else if (retried)
            ++failed;
    }
    if (failedOnly)
        store.retryFailed(record.id);
    store.markRunning(record.id);
    statePoll.start();
    if (failed > record.maxFailures) {
        finish(QStringLiteral("stopped"), QStringLiteral("%1 devices have failed, more than the limit of %2: "
                                                         "retry them first")
                                              .arg(failed)
                                              .arg(record.maxFailures));
        return;
    }
    startWave();
}

void Campaign::pause()
{
    windDown(QStringLiteral("paused"), QString());
}

void Campaign::stationLost(ZIVAvovada *service, const QString &reason)
{
    for (CampaignLane *lane : qAsConst(lanes))
        lane->connectionLost(service, reason);
}

void Campaign::startWave()
{
    QList<CampaignDevice> now;
    while (now.isEmpty() && !todo.isEmpty()) {
        wave = todo.first().wave;
        while (!todo.isEmpty() && todo.first().wave == wave)
            now << todo.takeFirst();
    }
    // Nothing left to work means the campaign is done; the reason mentions failures only when some
    // occurred within the limit.
    if (now.isEmpty()) {
        QString reason;
        if (failed > 0)
            reason = QStringLiteral("%1 devices failed, within the limit of %2").arg(failed).arg(record.maxFailures);
        finish(QStringLiteral("done"), reason);
        return;
    }
    emit waveStarted(wave, now.size());
    for (const CampaignDevice &device : qAsConst(now))
        dispatch(device);
    // laneIdle() is called directly for the case where every lane is already idle after enqueuing;
    // its own checks return early while any lane is busy.
    if (allIdle())
        laneIdle();
}

void Campaign::dispatch(const CampaignDevice &device)
{
    laneFor(device)->enqueue(device);
}

// A lane per connection; one for all of them when stations are worked one
// after the other. A device whose station is not connected goes to the
// lane of no service, which tells it so.
CampaignLane *Campaign::laneFor(const CampaignDevice &device)
{
    // In sequential mode the key is always nullptr, so a single lane serves every station. In
    // parallel mode the services callback maps the device's station to its connection.
    ZIVAvovada *service = parallel ? services(CampaignLane::stationOf(device)) : nullptr;
    CampaignLane *lane = lanes.value(service);
    if (lane != nullptr)
        return lane;
    // The lane is parented to the campaign and copies the current unreachable text. A later
    // setUnreachable() call does not reach lanes that already exist.
    lane = new CampaignLane(services, action, connection, idleSeconds, this);
    lane->setUnreachable(unreachable);
    lanes.insert(service, lane);
    connect(lane, &CampaignLane::deviceStarting, this, [this](const CampaignDevice &device) {
        store.deviceStarted(record.id, device);
        emit deviceStarted(device);
    });
    connect(lane, &CampaignLane::taskEnded, this, [this](const TaskResult &result, const QString &written) {
        // Each task result is written to the site database with the current UTC time and this
        // campaign's id.
        site->recordTask(result, written, QDateTime::currentDateTimeUtc(), record.id);
    });
    connect(lane, &CampaignLane::deviceEnded, this, &Campaign::deviceFinished);
    // Queued: a lane tells it is idle from inside its own calls.
    connect(lane, &CampaignLane::idle, this, &Campaign::laneIdle, Qt::QueuedConnection);
    return lane;
}

void Campaign::deviceFinished(const CampaignDevice &device)
{
    // The store is updated before the signal and before the failure is counted, so listeners and a
    // resumed run see the same state.
    store.deviceEnded(record.id, device);
    emit deviceEnded(device);
    if (device.state != QLatin1String("failed"))
        return;
    ++failed;
    // Only the first failure past the limit winds down; once endingState is set, later failures
    // are still counted but change nothing. With maxFailures 2, the third failure stops the run.
    if (failed > record.maxFailures && endingState.isEmpty()) {
        windDown(QStringLiteral("stopped"), QStringLiteral("%1 devices failed, more than the limit of %2")
                                                .arg(failed)
                                                .arg(record.maxFailures));
    }
}

bool Campaign::allIdle() const
{
    // An empty lane table counts as all idle.
    return std::all_of(lanes.cbegin(), lanes.cend(), [](const CampaignLane *lane) { return lane->isIdle(); });
}

void Campaign::laneIdle()
{
    // Ignored after finish() and while any lane is busy; a pending wind-down takes precedence over
    // the next wave.
    if (ended || !allIdle())
        return;
    if (!endingState.isEmpty())
        finish(endingState, endingReason);
    else
        startWave();
}

void Campaign::pollState()
{
    if (store.state(record.id) == QLatin1String("paused"))
        windDown(QStringLiteral("paused"), QString());
}

void Campaign::windDown(const QString &state, const QString &reason)
{
    // The first wind-down wins, so a pause arriving after a stop, or the reverse, does not change
    // the saved ending.
    if (!endingState.isEmpty() || ended)
        return;
    endingState = state;
    endingReason = reason;
    todo.clear();
    for (CampaignLane *lane : qAsConst(lanes))
        lane->stop();
    if (allIdle())
        finish(state, reason);
}

void Campaign::finish(const QString &state, const QString &reason)
{
    // Guards against the several paths that reach finish(): start(), startWave(), windDown() and
    // laneIdle().
    if (ended)
        return;
    ended = true;
    statePoll.stop();
    store.markEnded(record.id, state, reason);
    emit finished(state, reason);
}
