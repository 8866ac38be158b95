#ifndef PARKLINK_GATEWAY_CAMPAIGNINTAKE_H
#define PARKLINK_GATEWAY_CAMPAIGNINTAKE_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "commandintake.h"
#include "sitedatabase.h"

// Takes a back-end's campaign request, published on
// parklink/gateway/<name>/campaign, as strictly as a station command:
//   {"request": "c1", "command": "start", "campaign": "nodes-010400",
//    "action": "upgrade KT_NODE_F.V_010400_V.bin",
//    "select": {"kind": "node", "stations": ["1234"], "version": "010300", "ids": []},
//    "firstWave": 2, "maxFailures": 1}
// "command" is start, pause, resume, retry (the failed devices only) or
// report; only start takes "action", "select", "firstWave" and
// "maxFailures". The action is written as `parklink campaign create
// --action` takes it; a firmware file only by a plain name inside the
// firmware directory.
class CampaignIntake
{
public:
    explicit CampaignIntake(const QString &firmwareDir) : commands(firmwareDir) {}

    struct Request {
        QString request;       // empty when the request has no usable ID
        QString command;
        QString campaign;
        QStringList action;    // the action's words, a firmware file's full path in place of its name
        DeviceSelection selection;
        QJsonObject selectionJson;
        int firstWave = 1;
        int maxFailures = 0;
        QString error;         // empty: the request may be carried out
    };

    Request take(const QByteArray &payload) const;

private:
    QString takeStart(const QJsonObject &object, Request *request) const;
    QString takeAction(const QString &words, Request *request) const;

    CommandIntake commands;   // for its firmware check
};

#endif // PARKLINK_GATEWAY_CAMPAIGNINTAKE_H
