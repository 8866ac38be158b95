/*
 * Renders a stored campaign and its devices as a report in Markdown, HTML or CSV. text picks the
 * format. Every format builds the same summary lines from the campaign record and the same rows,
 * grouped by the distinct wave numbers in ascending order, and escapes cells its own way. Markdown
 * and HTML print one table per wave without the wave column, while CSV writes one flat table that
 * keeps it. Nothing is read from the database here: the record and devices are kept as members
 * from the constructor.
 */
#include "campaignreport.h"

#include "campaignaction.h"
#include "sitedatabase.h"

namespace {

// The order must match the cells rows builds. html relies on the state sitting at index 5 once the
// wave column is dropped.
const char *const COLUMNS[] = {"wave", "kind", "id", "station", "before", "after", "state", "attempts",
                               "reason", "started", "ended"};
// The states counts reports, in this order; a device in any other state is left out of the counts.
const char *const STATES[] = {"done", "failed", "pending", "running"};

QString timeCell(const QDateTime &time)
{
    return time.isValid() ? SiteDatabase::timeText(time) : QString();
}

// An invalid time shows as '-' in the summary, where timeCell leaves a table cell empty.
QString summaryTime(const QDateTime &time)
{
    return time.isValid() ? SiteDatabase::timeText(time) : QStringLiteral("-");
}

// Quotes a field only when it holds a comma, a double quote, CR or LF, and doubles the quotes
// inside: a "b", c is written as "a ""b"", c".
QString csvField(QString text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A cell of a Markdown table: a bar or a line break would end it.
QString markdownCell(QString text)
{
    // Backslashes are doubled first, so the backslashes added before bars are not doubled again.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QStringList columnNames()
{
    QStringList names;
    for (const char *name : COLUMNS)
        names << QLatin1String(name);
    return names;
}

} // namespace

CampaignReport::CampaignReport(const CampaignRecord &record, const QList<CampaignDevice> &devices)
    : record(record), devices(devices)
{
}

bool CampaignReport::formatOf(const QString &name, Format *format)
{
    if (name == QLatin1String("md"))
        *format = Markdown;
    else if (name == QLatin1String("html"))
        *format = Html;
    else if (name == QLatin1String("csv"))
        *format = Csv;
    else
        return false;
    return true;
}

QString CampaignReport::text(Format format) const
{
    // Markdown breaks out of the switch to the markdown call below, and so does any value outside
    // the enum.
    switch (format) {
    case Html:
        return html();
    case Csv:
        return csv();
    case Markdown:
        break;
    }
    return markdown();
}

QString CampaignReport::counts() const
{
    QStringList parts;
    for (const char *state : STATES) {
        // Every state is counted, even at zero, so the text has one part for each entry of STATES.
        const int count = int(std::count_if(devices.cbegin(), devices.cend(), [state](const CampaignDevice &device) {
            return device.state == QLatin1String(state);
        }));
        parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(state));
    }
    return parts.join(QStringLiteral(", "));
}

QStringList CampaignReport::summaryLines() const
{
    // The raw type is the fallback. fromJson is given DEVICE_NODE only to get a describable
    // action, not the kind of any listed device, and any exception keeps the fallback.
    QString action = record.action.value(QStringLiteral("type")).toString();
    try {
        action = CampaignAction::fromJson(record.action, DEVICE_NODE).describe();
    } catch (...) {
        // An action this program does not know is shown by its type.
    }
    QStringList lines;
    lines << QStringLiteral("Action: %1").arg(action)
          << QStringLiteral("Devices: %1 (first wave %2, stop after more than %3 failed)")
                 .arg(devices.size())
                 .arg(record.firstWave)
                 .arg(record.maxFailures)
          << QStringLiteral("State: %1%2").arg(record.state, record.stopReason.isEmpty()
                                                                  ? QString()
                                                                  : QStringLiteral(" (%1)").arg(record.stopReason))
          << QStringLiteral("Result: %1").arg(counts())
          << QStringLiteral("Created %1, started %2, ended %3")
                 .arg(summaryTime(record.created), summaryTime(record.started), summaryTime(record.ended));
    return lines;
}

QList<int> CampaignReport::waves() const
{
    QList<int> found;
    for (const CampaignDevice &device : devices) {
        // Distinct wave numbers, sorted afterwards, so the tables come in ascending wave order
        // whatever order the devices are in.
        if (!found.contains(device.wave))
            found << device.wave;
    }
    std::sort(found.begin(), found.end());
    return found;
}

QList<QStringList> CampaignReport::rows(int wave) const
{
    QList<QStringList> table;
    for (const CampaignDevice &device : devices) {
        if (device.wave != wave)
            continue;
        // Cells follow COLUMNS with the wave first; the per-wave tables remove it again.
        table << QStringList{QString::number(device.wave), device.kind, device.id, device.station,
                             device.versionBefore, device.versionAfter, device.state,
                             QString::number(device.attempts), device.reason, timeCell(device.started),
                             timeCell(device.ended)};
    }
    return table;
}

QString CampaignReport::markdown() const
{
    QString text = QStringLiteral("# Campaign %1\n\n").arg(markdownCell(record.name));
    for (const QString &line : summaryLines())
        text += QStringLiteral("- %1\n").arg(markdownCell(line));
    // The wave column is left out of the headers because each table already belongs to one wave.
    const QStringList names = columnNames().mid(1);
    for (int wave : waves()) {
        // The header row, then a separator with one ' --- |' per column: ten names give ten of
        // them.
        text += QStringLiteral("\n## Wave %1\n\n| %2 |\n|%3\n").arg(wave).arg(names.join(QStringLiteral(" | ")),
                                                                      QStringLiteral(" --- |").repeated(names.size()));
        for (QStringList row : rows(wave)) {
            row.removeFirst();
            for (QString &cell : row)
                cell = markdownCell(cell);
            text += QStringLiteral("| %1 |\n").arg(row.join(QStringLiteral(" | ")));
        }
    }
    return text;
}

QString CampaignReport::html() const
{
    QString text = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Campaign %1</title>\n"
                                  "<style>table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px}"
                                  ".failed{background:#fdd}.done{background:#dfd}</style></head><body>\n"
                                  "<h1>Campaign %1</h1>\n<ul>\n")
                       .arg(record.name.toHtmlEscaped());
    for (const QString &line : summaryLines())
        text += QStringLiteral("<li>%1</li>\n").arg(line.toHtmlEscaped());
    text += QStringLiteral("</ul>\n");
    const QStringList names = columnNames().mid(1);
    for (int wave : waves()) {
        text += QStringLiteral("<h2>Wave %1</h2>\n<table>\n<tr><th>%2</th></tr>\n")
                    .arg(wave)
                    .arg(names.join(QStringLiteral("</th><th>")));
        for (QStringList row : rows(wave)) {
            row.removeFirst();
            for (QString &cell : row)
                cell = cell.toHtmlEscaped();
            // row.at(5) is the state once the wave is removed, so 'done' and 'failed' rows take
            // the styled classes, and other states get a class the style does not name.
            text += QStringLiteral("<tr class=\"%1\"><td>%2</td></tr>\n")
                        .arg(row.at(5), row.join(QStringLiteral("</td><td>")));
        }
        text += QStringLiteral("</table>\n");
    }
    return text + QStringLiteral("</body></html>\n");
}

QString CampaignReport::csv() const
{
    // The header and each row end with CRLF, as RFC 4180 lines do. Rows go wave by wave and keep
    // the given device order within a wave.
    QString text = columnNames().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int wave : waves()) {
        for (QStringList row : rows(wave)) {
            for (QString &cell : row)
                cell = csvField(cell);
            text += row.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
    }
    return text;
}
