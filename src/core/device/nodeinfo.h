#ifndef PARKLINK_NODEINFO_H
#define PARKLINK_NODEINFO_H

#include <QByteArray>
#include <QString>

/// \file
/// One record of a station's node list.

/// One 20-byte record of a station's node list, decoded into the texts of
/// the node-list table's columns. A plain value, copied freely;
/// GetNodeInfoTask collects them. The setters replace a column's text.
class NodeInfo
{
public:
    /// Decodes a record; a short record decodes from the bytes present.
    explicit NodeInfo(QByteArray record);

    /// Node ID, 6 upper-case hex digits.
    QString getId() const;
    /// Replaces the node ID text.
    void setId(const QString &value);
    /// "√" when the node is logged in, else "×".
    QString getStateLogin() const;
    /// Replaces the logged-in mark.
    void setStateLogin(const QString &value);
    /// "√" when the node is alive (active), else "×".
    QString getStateAlive() const;
    /// Replaces the alive mark.
    void setStateAlive(const QString &value);
    /// "√" when the node is configured, else "×".
    QString getStateSet() const;
    /// Replaces the configured mark.
    void setStateSet(const QString &value);
    /// "√" while the node is upgrading, else "×".
    QString getStateUpgrade() const;
    /// Replaces the upgrading mark.
    void setStateUpgrade(const QString &value);
    /// "√" when the parking space is occupied, else "×".
    QString getStatePark() const;
    /// Replaces the occupied mark.
    void setStatePark(const QString &value);
    /// Carrier frequency in kHz, 6 zero-padded digits; "------" when 0.
    QString getFrequency() const;
    /// Replaces the frequency text.
    void setFrequency(const QString &value);
    /// 1-based position (parking space or channel), right-aligned in 3
    /// characters; "  -" for a node without frequency and position.
    QString getPosition() const;
    /// Replaces the position text.
    void setPosition(const QString &value);
    /// Firmware version, 6 hex digits; "------" when 0.
    QString getVersion() const;
    /// Replaces the version text.
    void setVersion(const QString &value);
    /// Minutes since the node was last heard, right-aligned in 8
    /// characters; whole days ("  >  2天") above 1440 minutes.
    QString getLostTime() const;
    /// Replaces the lost-time text.
    void setLostTime(const QString &value);
    /// Work mode: "静态停车", "交通详情", "云锁Ⅰ型", "云锁Ⅱ型" or "等待识别".
    QString getNodeMode() const;
    /// Replaces the work-mode text.
    void setNodeMode(const QString &value);
    /// Heartbeat period in seconds, right-aligned in 6 characters.
    QString getHeartbeat() const;
    /// Lock angle; not in the record, empty until set.
    QString getLockAngle() const;
    /// Sets the lock-angle text.
    void setLockAngle(const QString &value);
    /// Interface the station hears the node on, from CHANNEL_NAMES
    /// (for example "WL_0").
    QString getSourceInterface() const;
    /// Signal strength as the station reports it, in decimal (0 to 31).
    QString getSignalStrength() const;

    /// True for the record that ends the list (bytes 0..16 all zero).
    bool isEnd() const;

    /// Table order: by position number (none first), then by ID.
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
