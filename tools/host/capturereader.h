#ifndef PARKLINK_HOST_CAPTUREREADER_H
#define PARKLINK_HOST_CAPTUREREADER_H

#include <QList>
#include <QString>

#include "capturedframe.h"

// Reads a capture back: a pcapng file (as PcapngWriter writes it, or as
// Wireshark saves it again, in either byte order) or the JSON lines of
// `parklink monitor --json`. Only packets of parklink's link type are
// frames; packets of other interfaces are counted and left out.
class CaptureReader
{
public:
    // False, with the reason in errorString(), when the file cannot be read
    // or is neither kind of capture. A capture cut off inside a block (a
    // writer that was killed) still gives its frames up to there, and
    // errorString() then tells where it ends.
    bool read(const QString &path);

    const QList<CapturedFrame> &frames() const;
    // Packets that are not parklink frames (other link types), and JSON
    // lines that hold no frame.
    int skipped() const;
    QString errorString() const;

private:
    bool readPcapng(const QByteArray &bytes);
    bool readJsonLines(const QByteArray &bytes);

    QList<CapturedFrame> captured;
    int others = 0;
    QString error;
};

#endif // PARKLINK_HOST_CAPTUREREADER_H
