#ifndef PARKLINK_GATEWAY_TIMESTAMP_H
#define PARKLINK_GATEWAY_TIMESTAMP_H

#include <QDateTime>
#include <QString>

// Times in what the gateway publishes: ISO 8601 in UTC with milliseconds.
class Timestamp
{
public:
    static QString text(const QDateTime &time);
    static QString now();
};

#endif // PARKLINK_GATEWAY_TIMESTAMP_H
