#ifndef PARKLINK_GATEWAY_COMMANDROUTER_H
#define PARKLINK_GATEWAY_COMMANDROUTER_H

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QHash>
#include <QString>

#include <functional>

#include "commandintake.h"
#include "gatewaysettings.h"

class DeviceManager;
class GatewayPeers;
class KTTcpServer;
class MqttLink;
class Outbox;
class StationQueue;
class StationSession;

// The back-end's commands at this gateway: which ones it answers (see
// GatewayPeers), each request taken strictly and run on its station's own
// queue, and every request answered exactly once, on
// parklink/result/<request> (or, without a usable request ID, on the
// gateway's error topic): also when its station goes, and when the gateway
// stops.
class CommandRouter : public QObject
{
    Q_OBJECT
public:
    // The station this gateway holds under an ID, or nullptr.
    using StationLookup = std::function<StationSession *(const QString &stationId)>;

    // Subscribes through `mqtt`, answers through `outbox`.
    CommandRouter(const GatewaySettings &settings, MqttLink *mqtt, Outbox *outbox, GatewayPeers *peers,
                  KTTcpServer *server, DeviceManager *devices, StationLookup lookup, QObject *parent = nullptr);

    // The campaign working a station by its ID, or an empty text.
    using CampaignCheck = std::function<QString(const QString &stationId)>;

    static bool isCommandTopic(const QString &topic);
    // Commands for a station that a campaign is working are refused: they
    // would come between the campaign's tasks.
    void setCampaignCheck(CampaignCheck check) { campaignOn = std::move(check); }
    void subscribe();
    void commandArrived(const QString &topic, const QByteArray &payload);
    // The station's connection is gone: its requests end as a lost link.
    void stationLost(StationSession *station, const QString &reason);
    // Every request waiting or running gets its result, and is published,
    // before this returns (or after a few seconds, whatever comes first).
    void finishAll(const QString &reason);

private:
    void route(const QString &topic, const QByteArray &payload, bool afterGrace);
    void take(const QString &topic, const QByteArray &payload, StationSession *station);
    void cancel(const CommandIntake::Outcome &outcome, StationSession *station);
    StationQueue *commandsOf(StationSession *station);
    void publishError(const QString &topic, const QString &error);
    void publishResult(const QString &request, const QString &stationId, QJsonObject result);
    void publishProgress(const QString &request, const QString &stationId, QJsonObject progress);

    GatewaySettings settings;
    MqttLink *mqtt;
    Outbox *outbox;
    GatewayPeers *peers;
    KTTcpServer *server;
    DeviceManager *devices;
    StationLookup lookup;
    CommandIntake intake;
    CampaignCheck campaignOn;
    // Every live queue, with the station session it serves (nullptr once
    // the session let go of it).
    QHash<StationQueue *, StationSession *> queues;
};

#endif // PARKLINK_GATEWAY_COMMANDROUTER_H
