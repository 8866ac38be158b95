/*
 * Keeps parsed firmware packets in a list ordered by most recent use, keyed by canonical path,
 * size and modification time. packets() searches under the mutex, moves a hit to the front and
 * returns it. On a miss it parses the file, puts the result in front and drops the last image once
 * there are more than capacity.
 */
#include "firmwareimages.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "core/task/upgradetask.h"

FirmwareImages::FirmwareImages(int capacity)
    : capacity(capacity)
{
}

FirmwareImages &FirmwareImages::shared()
{
    static FirmwareImages images;
    return images;
}

QList<QByteArray> FirmwareImages::packets(QFile *file)
{
    const QFileInfo info(*file);
    Image wanted{info.canonicalFilePath(), info.size(), info.lastModified(), {}};
    QMutexLocker lock(&mutex);
    for (auto it = images.begin(); it != images.end(); ++it) {
        if (it->path == wanted.path && it->size == wanted.size && it->modified == wanted.modified) {
            // splice relinks the node without copying it, and it still points at that node
            // afterwards.
            images.splice(images.begin(), images, it);
            return it->packets;
        }
        if (it->path == wanted.path) {
            // Replaced since: the old packets are of no more use.
            images.erase(it);
            break;
        }
    }
    // Parsing happens with the mutex held, so a second thread asking for the same file waits and
    // then finds it cached.
    wanted.packets = UpgradeTask::parseFirmware(file);
    images.push_front(wanted);
    if (int(images.size()) > capacity)
        images.pop_back();
    return wanted.packets;
}
