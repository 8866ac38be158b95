/*
 * Writes batches of traffic entries to one file, in a format picked from the file's suffix when it
 * is opened. Pcapng goes through PcapngWriter, while JSON lines and text go through a QFile with
 * one entry per line, flushed after each batch. Every failure leaves its message in error for
 * errorString.
 */
#include "trafficfile.h"

#include <QFileInfo>
#include <QJsonDocument>

#include "trafficdescriber.h"

TrafficFile::Format TrafficFile::formatOf(const QString &path)
{
    // The suffix is lowercased, so "LOG.JSONL" becomes JSON lines, and a name with no suffix
    // becomes pcapng.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jsonl") || suffix == QLatin1String("json"))
        return JsonLines;
    return suffix == QLatin1String("txt") ? Text : Pcapng;
}

bool TrafficFile::open(const QString &path)
{
    // Closing first means a second open drops the file written before.
    close();
    format = formatOf(path);
    name = path;
    if (format == Pcapng) {
        opened = capture.open(path);
        error = capture.errorString();
        return opened;
    }
    file.setFileName(path);
    opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    error = file.errorString();
    return opened;
}

bool TrafficFile::write(const QList<TrafficEntry> &entries)
{
    for (const TrafficEntry &entry : entries) {
        bool written = false;
        switch (format) {
        case Pcapng:
            written = capture.write(TrafficDescriber::packetOf(entry));
            error = capture.errorString();
            break;
        case JsonLines:
            written = writeLine(QJsonDocument(decoder.toJson(TrafficDescriber::packetOf(entry)))
                                    .toJson(QJsonDocument::Compact));
            break;
        case Text:
            written = writeLine(line(entry).toUtf8());
            break;
        }
        // Stops at the first entry that fails; the entries before it have already been written.
        if (!written)
            return false;
    }
    // Only the QFile formats are flushed here; the capture writer is left to handle its own file.
    if (format != Pcapng && !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void TrafficFile::close()
{
    capture.close();
    file.close();
    opened = false;
}

QString TrafficFile::line(const TrafficEntry &entry)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7")
        .arg(QString::number(entry.number), entry.passage.time.toString(Qt::ISODateWithMs),
             TrafficModel::directionText(entry.sent), entry.deviceText, entry.code, entry.summary,
             QString::fromLatin1(entry.bytes.toHex(' ').toUpper()));
}

bool TrafficFile::writeLine(const QByteArray &bytes)
{
    if (file.write(bytes + '\n') >= 0)
        return true;
    error = file.errorString();
    return false;
}
