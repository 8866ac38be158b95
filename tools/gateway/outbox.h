#ifndef PARKLINK_GATEWAY_OUTBOX_H
#define PARKLINK_GATEWAY_OUTBOX_H

#include <QJsonObject>
#include <QObject>

#include "publication.h"

class MqttLink;

// Everything the gateway tells the broker passes here, on its way to the
// broker link.
class Outbox : public QObject
{
    Q_OBJECT
public:
    explicit Outbox(MqttLink *link, QObject *parent = nullptr);

    void post(const Publication &publication);
    // A JSON object as a publication of the given kind.
    void postJson(const QString &topic, const QJsonObject &object, Publication::Kind kind, int qos, bool retain);

private:
    MqttLink *link;
};

#endif // PARKLINK_GATEWAY_OUTBOX_H
