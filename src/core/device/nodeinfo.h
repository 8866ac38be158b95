#ifndef PARKLINK_NODEINFO_H
#define PARKLINK_NODEINFO_H

#include <QByteArray>
#include <QString>

// One 20-byte record of a station's node list, decoded into the texts of
// the node-list table's columns.
class NodeInfo
{
public:
    explicit NodeInfo(QByteArray record);

    QString getId() const;
    void setId(const QString &value);
    QString getStateLogin() const;
    void setStateLogin(const QString &value);
    QString getStateAlive() const;
    void setStateAlive(const QString &value);
    QString getStateSet() const;
    void setStateSet(const QString &value);
    QString getStateUpgrade() const;
    void setStateUpgrade(const QString &value);
    QString getStatePark() const;
    void setStatePark(const QString &value);
    QString getFrequency() const;
    void setFrequency(const QString &value);
    QString getPosition() const;
    void setPosition(const QString &value);
    QString getVersion() const;
    void setVersion(const QString &value);
    QString getLostTime() const;
    void setLostTime(const QString &value);
    QString getNodeMode() const;
    void setNodeMode(const QString &value);
    QString getHeartbeat() const;
    QString getLockAngle() const;
    void setLockAngle(const QString &value);
    QString getSourceInterface() const;
    QString getSignalStrength() const;

    // The all-zero record that ends the list.
    bool isEnd() const;

    // Table order: by position number (none first), then by ID.
    bool operator<(const NodeInfo &other) const;

private:
    QString id;
    QString stateLogin;
    QString stateAlive;
    QString stateSet;
    QString stateUpgrade;
    QString statePark;
    QString frequency;
    QString position;
    QString version;
    QString lostTime;
    QString nodeMode;
    QString heartbeat;
    QString lockAngle;
    QString sourceInterface;
    QString signalStrength;
    bool end = false;
};

#endif // PARKLINK_NODEINFO_H
