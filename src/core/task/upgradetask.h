#ifndef PARKLINK_UPGRADETASK_H
#define PARKLINK_UPGRADETASK_H

/// \file
/// Firmware delivery to a DTU, and firmware images.

#include <QByteArray>
#include <QList>

#include <parklink/core/task/basetask.h>

class QFile;

/// Delivers a firmware image to a DTU. The host side drives the transfer:
/// each 128-byte packet goes out until the module acknowledges it, once a
/// second and at most five times; a packet five times unacknowledged ends
/// the task in STATE_TIMEOUT.
///
/// After the last packet the task waits 3000 ms for the module's completion
/// response and ends as done either way. Each send renews the progress
/// message (see makeMessage()). Use Upgrade2Task for a station or a node.
class UpgradeTask : public BaseTask
{
    Q_OBJECT
public:
    /// Where a packet stands in the image, sent in front of its index.
    enum PacketKind {
        PACKET_FIRST = 1, ///< The first packet (and the only one of a one-packet image).
        PACKET_MIDDLE = 2, ///< A packet between the first and the last.
        PACKET_LAST = 3 ///< The last packet; the same kind in a reply means the device has the whole image.
    };

    /// Constructs the delivery of `frames` (from parseFirmware()) to a DTU;
    /// `isBoot` selects boot firmware, otherwise function firmware.
    UpgradeTask(Device *device, QList<QByteArray> frames, bool isBoot);

    /// Cuts an image opened for reading into 128-byte packets. The last
    /// packet is padded with 0xFF, and an image that fills its packets
    /// exactly still gets a last packet of 0xFF only.
    static QList<QByteArray> parseFirmware(QFile *file);
    /// Image size in KiB: the packet count divided by 8, rounded down.
    static int getFileSize(QList<QByteArray> &frames);
    /// Size of this task's image in KiB.
    int getFileSize();
    /// Number of packets of the image.
    int getFrameCount();

    /// Sends the first packet and starts the 1000 ms resend timer.
    void init() override;
    /// Timer: sends the packet in flight again, or ends the task once the
    /// sends are used up or the wait after the last packet is over.
    void sendCmd() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;

public:
    /// Packets per second acknowledged or asked for since the start.
    virtual double getSpeed();
    /// Sets the progress message "packet/sent/resent/speed": the 1-based
    /// packet in flight, the packet frames sent, the resends and getSpeed().
    virtual void makeMessage();

protected:
    /// The devices answer packets with: sequence byte, kind, big-endian index.
    static constexpr int RESPONSE_LENGTH = 4;
    /// The kind byte of a device response.
    static int responseKind(const FrameStruct &frame);
    /// The packet index of a device response.
    static int responseIndex(const FrameStruct &frame);
    /// Milliseconds since the epoch.
    static qint64 now();

    /// Index of the last packet.
    int lastIndex() const;
    /// Sends packet `currentIndex` with a fresh send count and arms the timer:
    /// the usual wait, or the final wait once the last packet is out.
    void sendPacket();
    /// The device holds the whole image.
    bool completeTransfer();
    /// Ends the transfer as done although the device never reported the
    /// whole image.
    void endUnconfirmed();
    /// Notes that the transfer ended without the device's report.
    static void logUnconfirmed();
    /// "启动固件" (boot) or "功能固件" (function firmware).
    QString firmwareName() const;
    /// Sets the start and result texts of a transfer.
    void setTransferTexts();

    int resendCount = 0; ///< Resends, or repeated requests of a station or node.
    QList<QByteArray> frames; ///< The image as 128-byte packets.
    int currentIndex = 0; ///< Index of the packet in flight.
    int sentCount = 0; ///< Packet frames handed to the connection manager.
    bool isBoot; ///< Boot firmware when true, function firmware otherwise.
    int finalWait = 3000; ///< Wait in ms for the completion response after the last packet (TaskTimings::finalWait).
    qint64 startTime; ///< Start of the transfer, ms since the epoch.
    qint64 lastTime; ///< Last accepted response, ms since the epoch.
    int ackCount = 0; ///< Packets acknowledged, or new packets asked for.
};

#endif // PARKLINK_UPGRADETASK_H
