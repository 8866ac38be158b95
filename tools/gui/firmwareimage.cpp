/*
 * Builds a FirmwareImage from a path. What the file name gives is filled in first, then the file
 * is opened, sized and split into packets by UpgradeTask, and the first failure sets error and
 * returns the image as far as it got. summary() turns the result into one line.
 */
#include "firmwareimage.h"

#include <QFile>
#include <QFileInfo>

#include "core/device/device.h"
#include "core/task/upgradetask.h"

FirmwareImage FirmwareImage::inspect(const QString &path)
{
    FirmwareImage image;
    const QFileInfo info(path);
    if (!info.isFile()) {
        image.error = info.exists() ? tr("not a file") : tr("no such file");
        return image;
    }
    // Parsed before the file is opened, so these fields are set even when opening fails.
    image.namedKind = Device::parseFirmwareDevice(info.fileName());
    image.namedFirmware = Device::parseFirmwareType(info.fileName());
    image.version = Device::parseFirmwareVersion(info.fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        image.error = file.errorString();
        return image;
    }
    image.bytes = file.size();
    if (image.bytes == 0) {
        image.error = tr("the file is empty");
        return image;
    }
    QList<QByteArray> packets = UpgradeTask::parseFirmware(&file);
    image.packets = packets.size();
    image.kib = UpgradeTask::getFileSize(packets);
    return image;
}

QString FirmwareImage::summary() const
{
    if (!error.isEmpty())
        return error;
    QStringList parts;
    // The kind part is left out when the name gives no device kind.
    if (namedKind != 0) {
        const QString kind = getDeviceName(DeviceType(namedKind));
        parts << (namedFirmware == 1 ? tr("%1 boot firmware").arg(kind)
                  : namedFirmware == 2 ? tr("%1 function firmware").arg(kind)
                                       : tr("%1 firmware").arg(kind));
    }
    parts << (version.isEmpty() ? tr("no version in the name") : tr("version %1").arg(dottedVersion(version)));
    parts << tr("%1 bytes (%2 KiB)").arg(bytes).arg(kib);
    parts << tr("%1 packets").arg(packets);
    return parts.join(QStringLiteral(", "));
}

QString FirmwareImage::dottedVersion(const QString &sixDigits)
{
    // Anything other than six characters comes back as given; "010203" becomes "01.02.03".
    if (sixDigits.size() != 6)
        return sixDigits;
    return QStringLiteral("%1.%2.%3").arg(sixDigits.left(2), sixDigits.mid(2, 2), sixDigits.mid(4, 2));
}
