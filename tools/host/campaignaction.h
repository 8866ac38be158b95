#ifndef PARKLINK_HOST_CAMPAIGNACTION_H
#define PARKLINK_HOST_CAMPAIGNACTION_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "connectionchoice.h"
#include "plan.h"
#include "taskresult.h"

// What a campaign does to each device it selected, and how it tells
// afterwards that the device took it: an upgrade by the firmware version
// the device reports having received, a write by the fields read back.
// Restarts and node-list changes count on the device's own
// acknowledgement.
class CampaignAction
{
public:
    enum Type { Upgrade, Write, Restart, AddNode, DeleteNode };

    // From the words a person types: "upgrade FILE [--boot]",
    // "write FIELD=VALUE...", "restart", "add-node NODE",
    // "delete-node NODE". `kind` is the kind of device selected. Checks
    // everything it can (the image is read, its digest kept, the fields
    // parsed). Throws UsageError.
    static CampaignAction parse(const QStringList &words, DeviceType kind);
    // The same from one line, split at blanks outside double quotes: a
    // file name with blanks is quoted (upgrade "site A/node.bin").
    static CampaignAction parse(const QString &line, DeviceType kind);
    static QStringList wordsOf(const QString &line);
    // As kept in the site database. Throws UsageError for an object this
    // program cannot carry out.
    static CampaignAction fromJson(const QJsonObject &object, DeviceType kind);
    QJsonObject toJson() const;

    Type type() const { return kind; }
    // "upgrade 010203", "write heartbeat=120", ...: one line for reports.
    QString describe() const;

    // The command that carries the action out on one device, through
    // `station` for a node behind one ("" directly).
    CommandRequest request(const ConnectionChoice &connection, DeviceType device, const QString &id,
                           const QString &station) const;
    // The read that shows whether the action took effect; an empty command
    // when there is none.
    CommandRequest check(const ConnectionChoice &connection, DeviceType device, const QString &id,
                         const QString &station) const;
    // Whether the check's result shows the action in effect. `seen` gets
    // what it read (the firmware version, the fields).
    bool applied(const TaskResult &checked, QString *seen) const;
    // An upgrade whose image changed since the campaign was made must not
    // go out: the devices would end with different firmware.
    QString imageProblem() const;

private:
    Type kind = Restart;
    DeviceType target = DEVICE_NODE;
    QString file;
    QString sha256;
    QString version;       // the image's version code
    bool boot = false;
    QStringList fields;    // FIELD=VALUE as they are written
    QString node;          // add-node, delete-node
};

#endif // PARKLINK_HOST_CAMPAIGNACTION_H
