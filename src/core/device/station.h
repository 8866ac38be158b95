#ifndef PARKLINK_STATION_H
#define PARKLINK_STATION_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <parklink/core/device/device.h>

// A base station: its parameter block (registers 0..115, writable 12..83),
// its running-status block (registers 1024..1083), its APN block
// (registers 180..255), the text of its frames and register pages, and the
// answers it expects to its own reports.
class Station : public Device
{
    Q_OBJECT
public:
    Station();

    DeviceType getType() override;

    // The 72 bytes written at register 12. The parameters must have been
    // read first: every byte this station does not model is written back
    // exactly as it was read.
    QByteArray buildConfigCmd() override;
    // Decodes a parameter block into the members and into text; keeps the
    // block in `data`.
    QString parseConfig(QByteArray &block) override;
    // Text of a running-status block; changes no member.
    QString parseStatus(QByteArray &block) override;

    // Decodes an APN block into the APN members and the sub-station list.
    // The password is shown masked; `apnPassword` keeps the real value.
    QString parseApn(const QByteArray &block);
    // The 76-byte APN block; needs six 4-digit sub-station IDs.
    QByteArray buildApnCmd();

    // The generic header text plus the station's own reading of the frame.
    // A registration updates `appVersion`.
    FrameAnalysis analysisFrame(FrameStruct frame);

    // Text of a page of station registers starting at register `start`.
    static QString displayCache(int start, const QByteArray &bytes);
    // Whole cache-read replies stay available under their own signature.
    using Device::displayCache;

    // The answer a station expects to one of its reports, or an empty array
    // when the frame needs none.
    static QByteArray reply(FrameStruct frame);

    int workMode = 0;
    int workModeHigh = 0;
    int netMode = 1;
    int frequency0 = 490000;
    int airRate0 = 5;
    int frequency1 = 420300;
    int airRate1 = 5;
    QString serverIp = QStringLiteral("192.168.1.150");
    int serverPort = 18000;
    QString stationIp = QStringLiteral("192.168.1.3");
    int stationPort = 10203;
    QString gateway = QStringLiteral("192.168.1.1");
    QString subnetMask = QStringLiteral("255.255.255.0");
    int nodeLostMinutes = 30;
    int reportMinutes = 30;
    int heartbeat = 300;
    int maxSleepHours = 8;
    int baudRate485 = 3;
    int stopBits485 = 0;
    int parity485 = 0;
    int dataBits485 = 3;
    bool apnEnable = false;
    QString apnName;
    QString apnUser;
    QString apnPassword;
    QStringList subStationIdList;
    QByteArray data;
};

#endif // PARKLINK_STATION_H
