#ifndef PARKLINK_HOST_FIRMWAREIMAGES_H
#define PARKLINK_HOST_FIRMWAREIMAGES_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <list>

class QFile;

// Firmware images cut into packets, read from disk once for as long as the
// file stays the same: a gateway may queue dozens of upgrades of one image,
// and each would otherwise hold a copy of its own. A file replaced since
// (another size or modification time) is read again. Only a few images are
// kept; the one used least recently goes first.
class FirmwareImages
{
public:
    explicit FirmwareImages(int capacity = 4);

    // The packets of the image in `file`, which is open for reading.
    QList<QByteArray> packets(QFile *file);

    // The images every plan of the process shares.
    static FirmwareImages &shared();

private:
    struct Image {
        QString path;   // canonical
        qint64 size = 0;
        QDateTime modified;
        QList<QByteArray> packets;
    };

    int capacity;
    QMutex mutex;   // the desktop tool plans in more than one thread
    std::list<Image> images;   // the most recently used first
};

#endif // PARKLINK_HOST_FIRMWAREIMAGES_H
