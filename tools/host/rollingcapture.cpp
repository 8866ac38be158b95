/*
 * Writes captured frames into a rolling set of pcapng files. start() creates the directory and
 * opens the first file. write() opens the next file before a frame once the current one has
 * reached fileBytes. Every newly opened file is followed by pruning the oldest matching names, and
 * each failure leaves its reason in error for errorString().
 */
#include "rollingcapture.h"

#include <QDateTime>

namespace {

const char NAME_PATTERN[] = "parklink-*.pcapng";

} // namespace

RollingCapture::RollingCapture(const QString &directory, qint64 fileBytes, int files)
    : directory(directory), fileBytes(fileBytes), files(files)
{
}

bool RollingCapture::start()
{
    if (!directory.mkpath(QStringLiteral("."))) {
        error = QStringLiteral("cannot create the directory %1").arg(directory.path());
        return false;
    }
    return openNext();
}

bool RollingCapture::write(const CapturedFrame &frame)
{
    // The size is checked before writing, so a file can pass fileBytes by up to one frame; at 990
    // of 1000 bytes a frame still goes into the current file.
    if (writer.size() >= fileBytes && !openNext())
        return false;
    if (!writer.write(frame)) {
        error = writer.errorString();
        return false;
    }
    return true;
}

QString RollingCapture::errorString() const
{
    return error;
}

// Names sort by time, and by a sequence within one second.
bool RollingCapture::openNext()
{
    writer.close();
    const QString name = QStringLiteral("parklink-%1-%2.pcapng")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'hhmmss'Z'")))
                             .arg(sequence++ % 10000, 4, 10, QLatin1Char('0'));
    if (!writer.open(directory.filePath(name))) {
        error = QStringLiteral("%1: %2").arg(directory.filePath(name), writer.errorString());
        return false;
    }
    // Pruning runs after the new file exists, so it counts among the `files` kept: with files 3
    // and four matching names, only the first by name is removed.
    removeOldest();
    return true;
}

void RollingCapture::removeOldest()
{
    const QStringList names = directory.entryList({QLatin1String(NAME_PATTERN)}, QDir::Files, QDir::Name);
    for (int i = 0; i < names.size() - files; ++i)
        directory.remove(names.at(i));
}
