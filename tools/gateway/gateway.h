#ifndef PARKLINK_GATEWAY_GATEWAY_H
#define PARKLINK_GATEWAY_GATEWAY_H

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <memory>
#include <map>

#include "commandrouter.h"
#include "connection/kttcpserver.h"
#include "core/device/devicemanager.h"
#include "devicedirectory.h"
#include "framereader.h"
#include "frametopics.h"
#include "gatewaycampaigns.h"
#include "gatewaypeers.h"
#include "gatewaysettings.h"
#include "mqttlink.h"
#include "nameclaim.h"
#include "outbox.h"
#include "statedatabase.h"
#include "statestore.h"

class HomeAssistantDiscovery;
class RollingCapture;
class StationQueue;
class StationSession;
class TrafficCapture;

// Stations dial in over TCP; the gateway answers their reports (the TCP
// server does that by itself), keeps each connection apart, and publishes
// what stations and their nodes say to the broker. With commands allowed it
// runs the back-end's commands on the station they name, on that station's
// own connection.
//
// A frame takes one way through: its station session says who sent it, the
// frame reader reads it, the state store turns it into states, and the
// outbox hands those to the broker link.
class Gateway : public QObject
{
    Q_OBJECT
public:
    explicit Gateway(const GatewaySettings &settings, QObject *parent = nullptr);
    ~Gateway() override;

    // False with a message when the stations' port cannot be opened.
    bool start(QString *error);
    // Says goodbye at the broker: every station and the gateway offline.
    void stop();

signals:
    // The gateway cannot go on: the stations' port can take no more
    // stations, the broker refused its credentials or certificate, or
    // another gateway of its name is online.
    void failed(const QString &reason);

private:
    void stationConnected(const QString &key);
    void stationDisconnected(const QString &key);
    void frameArrived(const QString &key, const FrameStruct &frame);
    void dataSent(const QString &key, const QByteArray &bytes);

    StationSession *session(const QString &key) const;
    void bind(StationSession *station, const QString &id);
    void hold(StationSession *station);
    void stationReleased(const QString &stationId);

    void messageArrived(const QString &topic, const QByteArray &payload, bool retained);
    void brokerReady();
    void ownStatusArrived(const QByteArray &payload, bool retained);
    void answerProbe(const QByteArray &payload);
    void retainedStationStatus(const QString &topic, const QByteArray &payload);
    void claimedElsewhere(const QString &stationId, const QString &gateway, const QDateTime &connected);
    bool movedAway(StationSession *station) const;
    void identifyOrClose(const QString &key);
    void publishStats();
    void checkSilence();
    bool startCapture(QString *error);

    QString gatewayTopic(const char *leaf) const;
    void publishJson(const QString &topic, const QJsonObject &object, int qos, bool retain);

    GatewaySettings settings;
    KTTcpServer server;
    StateDatabase database;
    MqttLink mqtt;
    Outbox outbox;
    FrameReader reader;
    StateStore states;
    FrameTopics frameTopics;
    DeviceDirectory directory;
    std::unique_ptr<HomeAssistantDiscovery> homeAssistant;   // with --homeassistant only
    DeviceManager *devices;
    NameClaim nameClaim;
    GatewayPeers peers;
    CommandRouter commands;
    GatewayCampaigns campaigns;
    std::map<QString, std::unique_ptr<StationSession>> sessions;   // by peer key
    QHash<QString, StationSession *> stations;                                // by station ID
    QHash<QString, QString> lostTo;   // station ID -> the gateway that took it from us, while it holds it
    std::unique_ptr<RollingCapture> capture;
    std::unique_ptr<TrafficCapture> tap;
    bool nameClaimed = false;   // our status went out as online
    bool stopping = false;
    QDateTime startedAt;
    QTimer statsTimer;
    QTimer silenceTimer;
    quint64 framesIn = 0;
    quint64 framesOut = 0;
};

#endif // PARKLINK_GATEWAY_GATEWAY_H
