/*
 * Delivers a firmware image to a DTU as 128-byte packets, each sent behind a sequence byte, a
 * packet kind and a two-byte index. parseFirmware() cuts a file into packets, and init() picks the
 * function code. Each acknowledgement routed to processFrame() advances currentIndex and calls
 * sendPacket(), which builds and sends the next command. sendPacket() then either restarts
 * resending or, after the last packet, starts the final wait that ends the task done. sendCmd()
 * counts sends and resends for makeMessage()'s progress text and times out once maxRetries sends
 * go unanswered.
 */
#include "core/task/upgradetask.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include "connection/ktconnectionmanager.h"
#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/functioncode.h"

namespace {
Q_LOGGING_CATEGORY(lcUpgradeTask, "parklink.task.upgradetask", QtInfoMsg)

const int PACKET_SIZE = 128;
const int PACKETS_PER_KIB = 1024 / PACKET_SIZE;
const char PACKET_PADDING = '\xFF';
} // namespace

UpgradeTask::UpgradeTask(Device *device, QList<QByteArray> frames, bool isBoot)
    : BaseTask(device)
    , frames(frames)
    , isBoot(isBoot)
    , startTime(now())
    , lastTime(startTime)
{
    // Every packet index sent must name a packet of the image.
    Q_ASSERT(!frames.isEmpty());
    interval = timings.packetResendInterval;
    finalWait = timings.finalWait;
}

QList<QByteArray> UpgradeTask::parseFirmware(QFile *file)
{
    QList<QByteArray> packets;
    const qint64 fullPackets = file->size() / PACKET_SIZE;
    // The loop runs fullPackets + 1 times. A 300-byte file gives 2 full packets and a third of 44
    // bytes padded with 0xFF to 128. A 256-byte file gives a third packet made only of padding.
    for (qint64 i = 0; i <= fullPackets; ++i) {
        QByteArray packet = file->read(PACKET_SIZE);
        packet.append(PACKET_SIZE - packet.size(), PACKET_PADDING);
        packets.append(packet);
    }
    return packets;
}

int UpgradeTask::getFileSize(QList<QByteArray> &frames)
{
    // Integer division by 8 packets per KiB: 20 packets give 2, so a remainder below 1 KiB is
    // dropped.
    return frames.size() / PACKETS_PER_KIB;
}

int UpgradeTask::getFileSize()
{
    return getFileSize(frames);
}

int UpgradeTask::getFrameCount()
{
    return frames.size();
}

void UpgradeTask::init()
{
    if (device->getType() != DEVICE_DTU)
        Q_ASSERT(false);
    funcode = isBoot ? FunctionCode::STATION_BOOT_FIRMWARE : FunctionCode::STATION_FIRMWARE;
    BaseTask::init();
    setTransferTexts();
}

void UpgradeTask::sendCmd()
{
    // Once the task has ended, further timer ticks send nothing.
    if (isFinal())
        return;
    // With maxRetries 0 the first tick ends the task as done without a completion report.
    if (maxRetries == 0) {
        endUnconfirmed();
        return;
    }
    // Example: with maxRetries 5, the sixth tick finds sendCount 5 and times out, so each packet
    // goes out at most five times.
    if (maxRetries <= sendCount && state == STATE_RUNNING) {
        end(STATE_TIMEOUT);
        return;
    }
    if (sendCount > 0) {
        qCDebug(lcUpgradeTask).noquote() << QStringLiteral("超时，第 %1 次重发").arg(sendCount);
        resendCount += 1;
    }
    sendCount += 1;
    // Before a device's first request there is no packet to send yet; the
    // tick still counts towards the time-out.
    if (cmd.isEmpty())
        return;
    connectionManager->sendData(cmd);
    sentCount += 1;
    makeMessage();
}

bool UpgradeTask::processFrame(FrameStruct &frame)
{
    if (frame.data.size() < RESPONSE_LENGTH)
        return false;
    const int kind = responseKind(frame);
    const int index = responseIndex(frame);
    lastTime = now();
    // The transfer counts as complete only when the device reports the last kind for the last
    // index.
    const bool complete = kind == PACKET_LAST && index == lastIndex();
    // A reply for any packet other than the one in flight is ignored, unless it is that completion
    // report.
    if (index != currentIndex)
        return complete && completeTransfer();
    ackCount += 1;
    if (complete)
        return completeTransfer();
    // The last packet arrived, but the module does not report the whole
    // image: there is nothing left to send.
    if (inFinalWait()) {
        endUnconfirmed();
        return false;
    }
    // The next packet is the acknowledged index plus one; buildData() clamps it to the image.
    currentIndex = index + 1;
    sendPacket();
    return false;
}

QByteArray UpgradeTask::buildData()
{
    PacketKind kind = PACKET_MIDDLE;
    // An index of 0 or below sends packet 0 as FIRST. An index at or past the end is clamped to
    // the last packet and marked LAST, so a one-packet image goes out as FIRST.
    if (currentIndex < 1) {
        currentIndex = 0;
        kind = PACKET_FIRST;
    } else if (currentIndex >= lastIndex()) {
        currentIndex = lastIndex();
        kind = PACKET_LAST;
    }
    QByteArray data(1, static_cast<char>(seq));
    data.append(static_cast<char>(kind));
    // The index sits at offset 2, the same place responseIndex() reads it back from a reply.
    data.append(Helper::uint2ByteArray(currentIndex, 2));
    data.append(frames.at(currentIndex));
    return data;
}

double UpgradeTask::getSpeed()
{
    if (lastTime == startTime)
        return 0.0;
    // Gives acknowledged packets per second: 40 acknowledgements over 5000 ms give 8.0.
    return ackCount * 1000.0 / (lastTime - startTime);
}

void UpgradeTask::makeMessage()
{
    // Progress reads packet number/sends/resends/speed, for example 12/15/3/8.
    message = QStringLiteral("%1/%2/%3/%4")
                  .arg(QString::number(currentIndex + 1), QString::number(sentCount),
                       QString::number(resendCount), QString::number(getSpeed(), 'g', 4));
}

int UpgradeTask::responseKind(const FrameStruct &frame)
{
    return ByteReader::byteAt(frame.data, 1);
}

int UpgradeTask::responseIndex(const FrameStruct &frame)
{
    return ByteReader::wordAt(frame.data, 2);
}

qint64 UpgradeTask::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int UpgradeTask::lastIndex() const
{
    return frames.size() - 1;
}

void UpgradeTask::sendPacket()
{
    buildCmd();
    // Resetting sendCount gives each packet its own count of sends towards maxRetries.
    sendCount = 0;
    sendCmd();
    // After the last packet nothing is resent: the task waits finalWait, then ends done and logs
    // that no completion report came.
    if (currentIndex >= lastIndex())
        endAsDoneAfter(finalWait, &UpgradeTask::logUnconfirmed);
    else
        startResending();
}

void UpgradeTask::endUnconfirmed()
{
    logUnconfirmed();
    end(STATE_DONE);
}

void UpgradeTask::logUnconfirmed()
{
    qCInfo(lcUpgradeTask).noquote() << QStringLiteral("固件传输完成，没有结束确认");
}

bool UpgradeTask::completeTransfer()
{
    qCInfo(lcUpgradeTask).noquote() << QStringLiteral("固件传输完成！");
    makeMessage();
    return true;
}

QString UpgradeTask::firmwareName() const
{
    return isBoot ? QStringLiteral("启动固件") : QStringLiteral("功能固件");
}

void UpgradeTask::setTransferTexts()
{
    const QString name = getDeviceName(device->getType());
    initMsg = QStringLiteral("正在向%1 %2 传输%3").arg(name, device->id, firmwareName());
    content = QStringLiteral("向%1 %2 传输%3成功").arg(name, device->id, firmwareName());
}
