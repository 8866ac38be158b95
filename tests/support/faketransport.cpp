/*
 * Implements an in-memory transport for tests. sendData records and signals writes only between
 * start and stop. receive pushes test bytes through the base class's bytesReceived path under the
 * fixed key. The static helpers build frames in the device-to-host direction and decode bytes with
 * one parser per device type. stop clears started and also calls the base class's endStreams.
 */
#include "faketransport.h"

#include <QLoggingCategory>

#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"

namespace {
Q_LOGGING_CATEGORY(lcFakeTransport, "parklink.tests.faketransport", QtInfoMsg)

const char *const FAKE_KEY = "fake:0";
} // namespace

FakeTransport::FakeTransport(ConnectionType type)
    : KTAbstractConnection({DEVICE_STATION, DEVICE_NODE, DEVICE_DTU}, lcFakeTransport()), type(type)
{
    // Every signal from this transport carries the same key, "fake:0", so recorded lines can name
    // it literally.
    key = QString::fromLatin1(FAKE_KEY);
}

void FakeTransport::sendData(const QByteArray &data)
{
    // A write before start, or after stop, is dropped: it is neither added to sent nor signalled.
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
    return FrameFormat::buildFrame(frame, DIRECTION_FROM_DEVICE);
}

QByteArray FakeTransport::forwardedFrame(const QString &stationId, const QByteArray &nodeFrame)
{
    // The five-byte station prefix is all zeros; Relay::forwardData puts it in front of the node
    // frame.
    const QByteArray prefix = QByteArray::fromHex("0000000000");
    return deviceFrame(DEVICE_STATION, stationId, FunctionCode::STATION_FORWARD, Relay::forwardData(prefix, nodeFrame));
}

QList<FrameStruct> FakeTransport::parse(const QByteArray &bytes)
{
    QList<FrameStruct> frames;
    // Each parser sees all the bytes, so station frames come first, then node frames, then DTU
    // frames, whatever order they arrived in.
    for (DeviceType type : {DEVICE_STATION, DEVICE_NODE, DEVICE_DTU})
        frames += ProtocolParser(type).Parse(bytes);
    return frames;
}
