#ifndef PARKLINK_GATEWAY_NAMECLAIM_H
#define PARKLINK_GATEWAY_NAMECLAIM_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "mqttlink.h"

// Makes sure, before a gateway says it is online, that no other gateway of
// its name is: two would take turns throwing each other off the broker, and
// the stations of one would seem to be the other's.
//
// An online status of the name is not proof enough: a gateway whose machine
// crashed leaves its status online until the broker's keep-alive runs out,
// and a restart meanwhile would find its own old status. So a running
// gateway answers every probe of its name at once, and a status that stays
// unanswered for a few seconds is taken for one left from an earlier run.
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

    // The topic on which gateways of the name are probed.
    static QString probeTopic(const QString &name);
    // What a running gateway answers to a message on its probe topic; empty
    // for a message that is no probe (an answer, its own or another's).
    static QByteArray answerTo(const QByteArray &payload);

signals:
    void free();
    void taken(const QString &reason);
    // The broker refused the connection for good (see MqttLink::refused).
    void refused(const QString &reason);

private:
    void connected();
    void messageArrived(const QString &topic, const QByteArray &payload, bool retained);
    void probeReturned();
    void decide(bool isFree);

    QString name;
    std::unique_ptr<MqttLink> link;
    QByteArray probe;
    bool nameOnline = false;
    QTimer liveSign;   // how long an online status of the name may stay unanswered
};

#endif // PARKLINK_GATEWAY_NAMECLAIM_H
