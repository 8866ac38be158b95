#include "outbox.h"

#include <QJsonDocument>

#include "mqttlink.h"

Outbox::Outbox(MqttLink *link, QObject *parent)
    : QObject(parent), link(link)
{
}

void Outbox::post(const Publication &publication)
{
    link->publish(publication.topic, publication.payload, publication.qos, publication.retain);
}

void Outbox::postJson(const QString &topic, const QJsonObject &object, Publication::Kind kind, int qos, bool retain)
{
    post({topic, QJsonDocument(object).toJson(QJsonDocument::Compact), qos, retain, kind});
}
