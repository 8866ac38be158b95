#include "monitor.h"

#include <QDateTime>

#include "exitcodes.h"
#include "output.h"
#include "pcapngwriter.h"
#include "trafficcapture.h"
#include "connection/ktconnectionmanager.h"
#include "core/task/zivavovada.h"

Monitor::Monitor(Output *out, int maxFrames, int maxSeconds, PcapngWriter *capture, QObject *parent)
    : Activity(parent), out(out), maxFrames(maxFrames), maxSeconds(maxSeconds), capture(capture)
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
    // The capture hears each signal first: the last frame shown is in it.
    startCapture();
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
    if (++shown == maxFrames)
        end(ExitCode::Done);
}

void Monitor::startCapture()
{
    if (capture == nullptr)
        return;
    tap = new TrafficCapture(ZIVAvovada::getInstance()->getConnectionManager(), this);
    connect(tap, &TrafficCapture::captured, this, &Monitor::record);
}

// A capture that cannot be written ends the monitor: a technician relies on
// the file holding the whole session.
void Monitor::record(const CapturedFrame &frame)
{
    if (captureFailed)
        return;
    if (!capture->write(frame)) {
        captureFailed = true;
        out->error(QStringLiteral("cannot write the capture: %1").arg(capture->errorString()));
        end(ExitCode::OutputFailed);
    }
}

void Monitor::end(int exitCode)
{
    if (ended)
        return;
    ended = true;
    // The bytes still held belong to no frame now; they end the capture.
    if (tap != nullptr) {
        tap->flush();
        disconnect(tap, nullptr, this, nullptr);
    }
    if (captureFailed && exitCode == ExitCode::Done)
        exitCode = ExitCode::OutputFailed;
    deadline.stop();
    disconnect(ZIVAvovada::getInstance()->getConnectionManager(), nullptr, this, nullptr);
    out->info(QStringLiteral("-- %1 frame%2 in %3 s")
                  .arg(shown)
                  .arg(shown == 1 ? QString() : QStringLiteral("s"))
                  .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    emit finished(exitCode);
}
