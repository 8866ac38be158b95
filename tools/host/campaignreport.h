#ifndef PARKLINK_HOST_CAMPAIGNREPORT_H
#define PARKLINK_HOST_CAMPAIGNREPORT_H

#include <QList>
#include <QString>

#include "campaignstore.h"

// What a campaign did, for a technician to hand over: a summary (what was
// done, to how many devices, how many are done, failed or left) and a table
// per wave with every device (ID, station, version before and after,
// state, attempts, reason, times). Markdown, HTML or CSV (RFC 4180).
class CampaignReport
{
public:
    enum Format { Markdown, Html, Csv };

    CampaignReport(const CampaignRecord &record, const QList<CampaignDevice> &devices);

    // "md", "html", "csv"; false for another name.
    static bool formatOf(const QString &name, Format *format);
    QString text(Format format) const;
    // "12 done, 1 failed, 3 pending, 0 running".
    QString counts() const;

private:
    QStringList summaryLines() const;
    QList<QStringList> rows(int wave) const;
    QList<int> waves() const;
    QString markdown() const;
    QString html() const;
    QString csv() const;

    CampaignRecord record;
    QList<CampaignDevice> devices;
};

#endif // PARKLINK_HOST_CAMPAIGNREPORT_H
