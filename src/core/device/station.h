#ifndef PARKLINK_STATION_H
#define PARKLINK_STATION_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <parklink/core/device/device.h>

/// \file
/// The station device.

/// A base station: its parameter block (registers 0..115, writable 12..83),
/// its running-status block (registers 1024..1083), its APN block
/// (registers 180..255), the text of its frames and register pages, and the
/// answers it expects to its own reports.
class Station : public Device
{
    Q_OBJECT
public:
    /// Constructs a station with the factory defaults of the members.
    Station();

    /// Always DEVICE_STATION.
    DeviceType getType() override;

    /// The 72 bytes written at register 12. The parameters must have been
    /// read first: every byte this station does not model is written back
    /// exactly as it was read, and building with fewer than 84 bytes in
    /// `data` is a programming error (fatal assertion). The network-mode
    /// byte is always written as 1 (TCP client); an address that is not
    /// valid IPv4 is written as 0.0.0.0.
    QByteArray buildConfigCmd() override;
    /// Decodes a parameter block into the members and into text; keeps the
    /// block in `data`. Fields beyond the end of a short block read as 0.
    QString parseConfig(QByteArray &block) override;
    /// Text of a running-status block; changes no member. A block shorter
    /// than 20 bytes gives an empty text.
    QString parseStatus(QByteArray &block) override;

    /// Decodes an APN block into the APN members and the sub-station list.
    /// The password is shown masked; `apnPassword` keeps the real value.
    QString parseApn(const QByteArray &block);
    /// The 76-byte APN block written at register 180. Needs six 4-digit
    /// sub-station IDs in `subStationIdList` (fatal assertion otherwise).
    QByteArray buildApnCmd();

    /// The generic header text plus the station's own reading of the frame.
    /// A registration updates `appVersion`.
    FrameAnalysis analysisFrame(FrameStruct frame);

    /// Text of a page of station registers whose first byte is register
    /// `start`: one line per register field the page covers completely.
    static QString displayCache(int start, const QByteArray &bytes);
    /// Whole cache-read replies stay available under their own signature.
    using Device::displayCache;

    /// The answer a station expects to one of its reports (registration,
    /// heartbeat, time request, forwarded data), or an empty array when the
    /// frame needs none (KTStationResponder::answerFor). The connection
    /// manager has it sent on a wired serial link and by the TCP server.
    static QByteArray reply(FrameStruct frame);

    int workMode = 0;          ///< Work mode, index into STATION_WORK_MODES (low nibble of register 56).
    int workModeHigh = 0;      ///< High nibble of register 56 (0 to 15), written back as read.
    int netMode = 1;           ///< Ethernet/4G socket mode, index into SERVER_MODES; shown only.
    int frequency0 = 490000;   ///< Radio channel 0 carrier frequency in kHz.
    int airRate0 = 5;          ///< Radio channel 0 air rate, index into AIR_RATES.
    int frequency1 = 420300;   ///< Radio channel 1 carrier frequency in kHz.
    int airRate1 = 5;          ///< Radio channel 1 air rate, index into AIR_RATES.
    QString serverIp = QStringLiteral("192.168.1.150"); ///< Application server IPv4 address, dotted text.
    int serverPort = 18000;    ///< Application server port.
    QString stationIp = QStringLiteral("192.168.1.3"); ///< The station's own IPv4 address.
    int stationPort = 10203;   ///< The station's own port.
    QString gateway = QStringLiteral("192.168.1.1"); ///< IPv4 gateway.
    QString subnetMask = QStringLiteral("255.255.255.0"); ///< IPv4 subnet mask.
    int nodeLostMinutes = 30;  ///< Minutes after which a silent node counts as lost.
    int reportMinutes = 30;    ///< Period of the timed node-status report in minutes; 0 disables it.
    int heartbeat = 300;       ///< Station heartbeat period in seconds.
    int maxSleepHours = 8;     ///< Longest sleep time allowed, in hours.
    int baudRate485 = 3;       ///< RS485 baud rate, index into BAUD_RATES.
    int stopBits485 = 0;       ///< RS485 stop bits, index into STOP_BITS.
    int parity485 = 0;         ///< RS485 parity, index into PARITIES.
    int dataBits485 = 3;       ///< RS485 data bits, index into DATA_BITS.
    bool apnEnable = false;    ///< Whether the 4G module uses the APN settings.
    QString apnName;           ///< 4G access point name.
    QString apnUser;           ///< 4G APN user name.
    QString apnPassword;       ///< 4G APN password, kept in the clear for buildApnCmd(); never shown.
    QStringList subStationIdList; ///< The six sub-station IDs, 4 hex digits each.
    QByteArray data;           ///< The last parameter block given to parseConfig(), whole.
};

#endif // PARKLINK_STATION_H
