#ifndef PARKLINK_UPGRADETASK_H
#define PARKLINK_UPGRADETASK_H

#include <QByteArray>
#include <QList>

#include <parklink/core/task/basetask.h>

class QFile;

// Delivers a firmware image to a DTU. The host side drives the transfer:
// each 128-byte packet goes out until the module acknowledges it, once a
// second and at most five times.
class UpgradeTask : public BaseTask
{
    Q_OBJECT
public:
    // Where a packet stands in the image, sent in front of its index.
    enum PacketKind {
        PACKET_FIRST = 1,
        PACKET_MIDDLE = 2,
        PACKET_LAST = 3
    };

    UpgradeTask(Device *device, QList<QByteArray> frames, bool isBoot);

    // Cuts an image opened for reading into 128-byte packets. The last
    // packet is padded with 0xFF, and an image that fills its packets
    // exactly still gets a last packet of 0xFF only.
    static QList<QByteArray> parseFirmware(QFile *file);
    // Image size in KiB.
    static int getFileSize(QList<QByteArray> &frames);
    int getFileSize();
    int getFrameCount();

    void init() override;
    void sendCmd() override;

protected:
    bool processFrame(FrameStruct &frame) override;
    QByteArray buildData() override;

public:
    // Packets per second acknowledged or asked for since the start.
    virtual double getSpeed();
    // "packet/sent/resent/speed" progress for the host.
    virtual void makeMessage();

protected:
    // The devices answer packets with: sequence byte, kind, big-endian index.
    static constexpr int RESPONSE_LENGTH = 4;
    static int responseKind(const FrameStruct &frame);
    static int responseIndex(const FrameStruct &frame);
    static qint64 now();

    int lastIndex() const;
    // Sends packet `currentIndex` with a fresh send count and arms the timer:
    // the usual wait, or the final wait once the last packet is out.
    void sendPacket();
    // The device holds the whole image.
    bool completeTransfer();
    QString firmwareName() const;
    void setTransferTexts();

    int resendCount = 0;
    QList<QByteArray> frames;
    int currentIndex = 0;
    int sentCount = 0;
    bool isBoot;
    int finalWait = 3000;
    qint64 startTime;
    qint64 lastTime;
    int ackCount = 0;
};

#endif // PARKLINK_UPGRADETASK_H
