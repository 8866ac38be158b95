#ifndef PARKLINK_GATEWAY_SILENCEWATCH_H
#define PARKLINK_GATEWAY_SILENCEWATCH_H

#include <QDateTime>
#include <QElapsedTimer>

// When a device was last heard, and whether it has been silent for too
// long: longer than a fixed limit when one is set, otherwise three times the
// interval at which it has been reporting, never shorter than 10 s and never
// longer than a cap.
class SilenceWatch
{
public:
    // Anything heard of the device; `report` when it is one of its regular
    // reports, whose spacing sets the learnt interval.
    void heard(bool report);

    bool everHeard() const { return since.isValid(); }
    // The time of the last frame, to the millisecond.
    QDateTime lastSeen() const { return lastSeenAt; }
    qint64 silentMs() const { return since.isValid() ? since.elapsed() : 0; }
    // The limit that applies: `fixedMs` when above 0, else three reporting
    // intervals, at least 10 s and at most `capMs`.
    qint64 limitMs(qint64 fixedMs, qint64 capMs) const;
    bool overdue(qint64 fixedMs, qint64 capMs) const { return everHeard() && silentMs() > limitMs(fixedMs, capMs); }

private:
    QElapsedTimer since;
    QElapsedTimer sinceReport;
    QDateTime lastSeenAt;
    qint64 intervalMs = 0;
};

#endif // PARKLINK_GATEWAY_SILENCEWATCH_H
