#ifndef PARKLINK_GUI_TRAFFICFILE_H
#define PARKLINK_GUI_TRAFFICFILE_H

#include <QFile>
#include <QList>
#include <QString>

#include "capturedecoder.h"
#include "pcapngwriter.h"
#include "trafficmodel.h"

// A file the traffic list is written to, in the form its name asks for:
// "*.jsonl" or "*.json" as JSON lines (what `parklink monitor --json`
// prints), "*.txt" as text lines, anything else as a pcapng capture for
// Wireshark. The JSON lines and the capture open again in the window.
class TrafficFile
{
public:
    enum Format { Pcapng, JsonLines, Text };

    static Format formatOf(const QString &path);
    // Creates (or truncates) the file. False, with errorString(), when it cannot.
    bool open(const QString &path);
    // Appends the frames and flushes them, so that a log is whole up to its
    // last frame whatever happens to the window.
    bool write(const QList<TrafficEntry> &entries);
    void close();
    bool isOpen() const { return opened; }
    QString fileName() const { return name; }
    QString errorString() const { return error; }

    // A frame as a text line: number, time, direction, device, code, summary, hex.
    static QString line(const TrafficEntry &entry);

private:
    bool writeLine(const QByteArray &bytes);

    Format format = Pcapng;
    QFile file;
    PcapngWriter capture;
    CaptureDecoder decoder;
    QString name;
    QString error;
    bool opened = false;
};

#endif // PARKLINK_GUI_TRAFFICFILE_H
