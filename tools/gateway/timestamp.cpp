#include "timestamp.h"

QString Timestamp::text(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QString Timestamp::now()
{
    return text(QDateTime::currentDateTimeUtc());
}
