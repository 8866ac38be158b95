#include "faketransport.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcFakeTransport, "parklink.tests.faketransport", QtInfoMsg)

const char *const FAKE_KEY = "fake:0";

char deviceHeader(DeviceType type)
{
    switch (type) {
    case DEVICE_STATION:
        return char(0xAA);
    case DEVICE_NODE:
        return char(0xAB);
    default:
        return char(0xAC);
    }
}
} // namespace

FakeTransport::FakeTransport(ConnectionType type)
    : KTAbstractConnection({DEVICE_STATION, DEVICE_NODE, DEVICE_DTU}, lcFakeTransport()), type(type)
{
    key = QString::fromLatin1(FAKE_KEY);
}

void FakeTransport::sendData(const QByteArray &data)
{
    if (!started)
        return;
    sent.append(data);
    emit sigDataSent(key, data);
}

bool FakeTransport::start()
{
    started = true;
    return true;
}

bool FakeTransport::stop()
{
    started = false;
    endStreams();
    return true;
}

ConnectionType FakeTransport::getType()
{
    return type;
}

void FakeTransport::receive(const QByteArray &bytes)
{
    bytesReceived(key, bytes);
}

QByteArray FakeTransport::deviceFrame(DeviceType type, const QString &id, unsigned char code,
                                      const QByteArray &data)
{
    FrameStruct frame;
    frame.type = type;
    frame.id = id;
    frame.code = code;
    frame.data = data;
    QByteArray bytes = ProtocolParser::buildFrame(frame);
    // The two header bytes cancel out in the check byte, so swapping them
    // for the other direction's keeps the frame valid.
    bytes[0] = bytes[1] = deviceHeader(type);
    return bytes;
}

QByteArray FakeTransport::forwardedFrame(const QString &stationId, const QByteArray &nodeFrame)
{
    const QByteArray prefix = QByteArray::fromHex("0000000000");
    return deviceFrame(DEVICE_STATION, stationId, 0x60, prefix + nodeFrame.mid(2));
}

QList<FrameStruct> FakeTransport::parse(const QByteArray &bytes)
{
    QList<FrameStruct> frames;
    for (DeviceType type : {DEVICE_STATION, DEVICE_NODE, DEVICE_DTU})
        frames += ProtocolParser(type).Parse(bytes);
    return frames;
}
