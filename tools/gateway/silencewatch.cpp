#include "silencewatch.h"

namespace {
// A device reporting every so often is taken for gone after this many of
// its intervals without a word.
const int MISSED_REPORTS = 3;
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
    return intervalMs > 0 ? qMin(MISSED_REPORTS * intervalMs, capMs) : capMs;
}
