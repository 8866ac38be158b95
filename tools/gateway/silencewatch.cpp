#include "silencewatch.h"

namespace {
// A device reporting every so often is taken for gone after this many of
// its intervals without a word.
const int MISSED_REPORTS = 3;
// Reports that arrive close together (a backlog read in one go, a retry)
// say nothing of how often the device reports: a limit learnt from them
// alone would take a device that is talking for gone, close its
// connection and lose what it was sending.
const qint64 MIN_LEARNT_LIMIT_MS = 10000;
} // namespace

void SilenceWatch::heard(bool report)
{
    since.start();
    lastSeenAt = QDateTime::currentDateTimeUtc();
    if (!report)
        return;
    if (sinceReport.isValid())
        intervalMs = sinceReport.elapsed();
    sinceReport.start();
}

qint64 SilenceWatch::limitMs(qint64 fixedMs, qint64 capMs) const
{
    if (fixedMs > 0)
        return fixedMs;
    return intervalMs > 0 ? qBound(MIN_LEARNT_LIMIT_MS, MISSED_REPORTS * intervalMs, capMs) : capMs;
}
