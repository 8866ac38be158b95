#ifndef PARKLINK_GATEWAY_GATEWAYSETTINGS_H
#define PARKLINK_GATEWAY_GATEWAYSETTINGS_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a gateway run needs, from a JSON file (--config) and the command
// line, which wins over the file. The broker password comes only from the
// environment, never from either.
struct GatewaySettings {
    QString listenAddress;          // empty: every interface
    int listenPort = 18000;
    QString mqttHost = QStringLiteral("127.0.0.1");
    int mqttPort = 1883;
    QString mqttUser;
    QString mqttPassword;
    QString mqttCaFile;
    QString name;                   // empty: the host name
    bool allowCommands = false;
    QString firmwareDir;
    bool frames = false;            // publish raw frames too
    QString stateDir = QStringLiteral("/var/lib/parklink-gateway");
    int outboxLimit = 100000;       // states and messages held for the broker
    int stationTimeout = 0;         // s of silence before a station is offline; 0: learnt
    int nodeTimeout = 0;            // the same for a node
    QString captureDir;             // empty: no capture
    int captureFileMb = 10;
    int captureFiles = 10;
    bool homeAssistant = false;     // Home Assistant discovery documents
    QString homeAssistantPrefix = QStringLiteral("homeassistant");
    int identifyTimeoutSeconds = 60;
    bool help = false;
    bool version = false;

    // Parses the arguments (without the program name) and the environment;
    // false with a one-line message for anything wrong.
    bool parse(const QStringList &arguments, QString *error);
    bool loadJson(const QByteArray &json, QString *error);
    // The settings under the keys of the settings file, for the gateway's
    // info topic: every setting but the broker password (a new setting
    // belongs there too).
    QJsonObject withoutSecrets() const;

    // Settings that contradict each other or name what is not there.
    bool check(QString *error) const;

    static QString helpText();
    static const char *passwordVariable();
};

#endif // PARKLINK_GATEWAY_GATEWAYSETTINGS_H
