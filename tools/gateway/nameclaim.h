#ifndef PARKLINK_GATEWAY_NAMECLAIM_H
#define PARKLINK_GATEWAY_NAMECLAIM_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "mqttlink.h"

// Makes sure, before a gateway says it is online, that no other gateway of
// its name is: two would take turns throwing each other off the broker, and
// the stations of one would seem to be the other's.
//
// It asks on a connection of its own, without a will: should it end
// abruptly, the broker must not call the other gateway offline.
class NameClaim : public QObject
{
    Q_OBJECT
public:
    // `link`: the gateway's broker settings; the will is left out.
    NameClaim(const QString &name, MqttLink::Settings link, QObject *parent = nullptr);
    ~NameClaim() override;

    void start();

signals:
    void free();
    void taken(const QString &reason);
    // The broker refused the connection for good (see MqttLink::refused).
    void refused(const QString &reason);

private:
    void connected();
    void messageArrived(const QString &topic, const QByteArray &payload);
    void decide(bool isFree);

    QString name;
    std::unique_ptr<MqttLink> link;
    QByteArray probe;
    bool nameOnline = false;
};

#endif // PARKLINK_GATEWAY_NAMECLAIM_H
