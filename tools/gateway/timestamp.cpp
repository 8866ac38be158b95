/*
 * Formats times for published objects; an invalid time becomes an empty string instead of
 * formatted text.
 */
#include "timestamp.h"

#include "framereader.h"

QString Timestamp::text(const QDateTime &time)
{
    return time.isValid() ? FrameReader::timeText(time) : QString();
}

QString Timestamp::now()
{
    return text(QDateTime::currentDateTimeUtc());
}
