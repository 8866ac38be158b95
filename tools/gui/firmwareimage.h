#ifndef PARKLINK_GUI_FIRMWAREIMAGE_H
#define PARKLINK_GUI_FIRMWAREIMAGE_H

#include <QCoreApplication>
#include <QString>

// What a firmware image file holds, as far as its name and its contents
// tell, before it is sent: the device kind and firmware kind its name
// gives, its version code, its size and the packets the transfer takes.
struct FirmwareImage {
    Q_DECLARE_TR_FUNCTIONS(FirmwareImage)

public:
    QString error;          // why the file cannot be sent; empty when it can
    int namedKind = 0;      // the device kind its name gives (DeviceType), 0 when none
    int namedFirmware = 0;  // 1 boot, 2 function, 0 when the name does not say
    QString version;        // six hex digits from the name; empty when it has none
    qint64 bytes = 0;
    int packets = 0;        // the transfer's packets, the closing one included
    int kib = 0;            // the size the upgrade notice gives

    static FirmwareImage inspect(const QString &path);
    // One line for the technician: kind, version, size and packets.
    QString summary() const;
    // "01.02.03"
    static QString dottedVersion(const QString &sixDigits);
};

#endif // PARKLINK_GUI_FIRMWAREIMAGE_H
