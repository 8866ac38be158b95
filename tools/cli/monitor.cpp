/*
 * Watches the connection manager's traffic and prints each frame as a timed line or a JSON object
 * until a frame count, a time limit, Ctrl-C or a lost connection ends it. start hooks both
 * directions: received frames arrive already framed and are only classified, while sent data comes
 * as raw bytes that the FrameReader searches for frames. Every way out goes through end, which
 * acts only once.
 */
#include "monitor.h"

#include <QDateTime>

#include "exitcodes.h"
#include "output.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

Monitor::Monitor(Output *out, int maxFrames, int maxSeconds, QObject *parent)
    : Activity(parent), out(out), maxFrames(maxFrames), maxSeconds(maxSeconds)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this]() { end(ExitCode::Done); });
}

QString Monitor::timeOfDay(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

void Monitor::start()
{
    KTConnectionManager *manager = ZIVAvovada::getInstance()->getConnectionManager();
    connect(manager, &KTConnectionManager::sigFrameCome, this,
            [this](ConnectionType type, const QString &key, const FrameStruct &frame) {
                show(reader.classify(frame), type, key);
            });
    connect(manager, &KTConnectionManager::sigDataSent, this,
            [this](ConnectionType type, const QString &key, const QByteArray &bytes) {
                int stray = 0;
                for (const ReadFrame &read : reader.find(bytes, &stray))
                    show(read, type, key);
            });
    clock.start();
    // main caps maxSeconds at INT_MAX/1000, so the milliseconds fit the int that QTimer takes; 0
    // starts no deadline.
    if (maxSeconds > 0)
        deadline.start(maxSeconds * 1000);
    out->info(QStringLiteral("watching the connection; Ctrl-C ends"));
}

void Monitor::interrupt()
{
    end(ExitCode::Done);
}

void Monitor::connectionLost(const QString &reason)
{
    out->error(reason);
    end(ExitCode::Unavailable);
}

void Monitor::show(const ReadFrame &read, ConnectionType type, const QString &key)
{
    if (ended)
        return;
    const FramePassage passage{QDateTime::currentDateTimeUtc(), type, key};
    if (out->json()) {
        QJsonObject object = reader.toJson(read, passage);
        object.insert(QStringLiteral("command"), QStringLiteral("monitor"));
        out->object(object);
    } else {
        out->result(timeOfDay(passage.time) + QLatin1Char(' ') + reader.render(read, out->verbose()));
    }
    // shown is at least 1 after the increment, so a maxFrames of 0 never matches and means no
    // limit.
    if (++shown == maxFrames)
        end(ExitCode::Done);
}

void Monitor::end(int exitCode)
{
    if (ended)
        return;
    ended = true;
    deadline.stop();
    // Disconnecting from the manager stops new frames, and the ended flag drops any that still
    // arrive before the event loop exits.
    disconnect(ZIVAvovada::getInstance()->getConnectionManager(), nullptr, this, nullptr);
    // For example, one frame after 2500 ms reads "-- 1 frame in 2.5 s".
    out->info(QStringLiteral("-- %1 frame%2 in %3 s")
                  .arg(shown)
                  .arg(shown == 1 ? QString() : QStringLiteral("s"))
                  .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    emit finished(exitCode);
}
