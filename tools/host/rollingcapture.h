#ifndef PARKLINK_HOST_ROLLINGCAPTURE_H
#define PARKLINK_HOST_ROLLINGCAPTURE_H

#include <QDir>
#include <QString>

#include "pcapngwriter.h"

// A capture that runs for as long as a service does, in a directory of
// pcapng files of bounded size: a new file once the current one has reached
// its size, and the oldest of them removed so that at most `files` remain.
// Only files named parklink-*.pcapng are ever removed.
class RollingCapture
{
public:
    RollingCapture(const QString &directory, qint64 fileBytes, int files);

    // Creates the directory when needed and opens the first file; false
    // with the reason in errorString().
    bool start();
    bool write(const CapturedFrame &frame);
    QString errorString() const;

private:
    bool openNext();
    void removeOldest();

    QDir directory;
    qint64 fileBytes;
    int files;
    int sequence = 0;
    PcapngWriter writer;
    QString error;
};

#endif // PARKLINK_HOST_ROLLINGCAPTURE_H
