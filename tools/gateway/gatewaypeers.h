#ifndef PARKLINK_GATEWAY_GATEWAYPEERS_H
#define PARKLINK_GATEWAY_GATEWAYPEERS_H

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class MqttLink;

// What this gateway knows of the other gateways on its broker, from their
// retained statuses: which of them are online, and which station each one
// holds. It decides who answers a command:
//   - the gateway that holds the station;
//   - for a station nobody holds, the online gateway whose name sorts
//     first, so that exactly one answers.
// A claim counts only while its gateway is online: a status left behind,
// forged for a gateway that is not online, or deleted, silences nobody. What this gateway knows of its own connections
// comes first (the caller asks here only about stations it does not hold).
class GatewayPeers : public QObject
{
    Q_OBJECT
public:
    GatewayPeers(const QString &name, MqttLink *mqtt, QObject *parent = nullptr);

    // Subscribes to the statuses.
    void start();
    // A message on one of the status topics.
    void statusArrived(const QString &topic, const QByteArray &payload, bool retained);

    // The other online gateway that holds the station, or an empty text.
    QString holderOf(const QString &stationId) const;
    // When that gateway's connection to the station began.
    QDateTime heldSince(const QString &stationId) const;
    // This gateway answers for stations nobody holds.
    bool answersForUnheld() const;

    static bool isStatusTopic(const QString &topic);

signals:
    // Another online gateway announced, as it happened, that it holds the
    // station since `connected`.
    void claimed(const QString &stationId, const QString &gateway, const QDateTime &connected);
    // The station is held by no other gateway any more: the one that held
    // it let it go, or went offline.
    void released(const QString &stationId);

private:
    struct Claim {
        QString gateway;
        QDateTime connected;
    };

    void gatewayStatus(const QString &gateway, const QByteArray &payload);
    void stationStatus(const QString &stationId, const QByteArray &payload, bool retained);

    QString name;
    MqttLink *mqtt;
    QSet<QString> online;               // other gateways
    QHash<QString, Claim> claims;       // station ID -> its gateway
};

#endif // PARKLINK_GATEWAY_GATEWAYPEERS_H
