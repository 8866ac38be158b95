#ifndef PARKLINK_PROTOCOLPARSER_H
#define PARKLINK_PROTOCOLPARSER_H

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// Kind of device a frame belongs to.
enum DeviceType {
    DEVICE_STATION = 1,
    DEVICE_NODE = 2,
    DEVICE_DTU = 3
};

// Kind of transport a frame travelled on.
enum ConnectionType {
    CONNECTION_SERIAL = 0,
    CONNECTION_TCP_SERVER = 1,
    CONNECTION_TCP_CLIENT = 2,
    CONNECTION_UDP_CLIENT = 3
};

// One protocol frame as a copyable record.
struct FrameStruct {
    DeviceType type = DEVICE_STATION;
    bool longFormat = false;
    QString id;
    unsigned char code = 0;
    QByteArray frame;
    QByteArray data;
};

Q_DECLARE_METATYPE(FrameStruct)
Q_DECLARE_METATYPE(ConnectionType)

// Cuts a received byte stream into the frames of one device type, and builds
// the frames sent to devices.
class ProtocolParser
{
public:
    explicit ProtocolParser(DeviceType type);

    // Appends the bytes and returns every complete, valid frame now buffered,
    // in stream order. Incomplete trailing bytes wait for the next call.
    QList<FrameStruct> Parse(const QByteArray &bytes);

    // Bytes held for a frame that is not complete yet (or, of noise, the
    // last byte, which may begin the next header).
    const QByteArray &getPending() const;
    // Gives up what is held: the incomplete frame at the front can start no
    // frame, so the search resumes after its first byte, and again after
    // every candidate that stays incomplete. Returns the complete, valid
    // frames found behind it, in stream order; nothing stays held. For a
    // transport whose line has gone quiet: no byte still to come can
    // complete what it holds.
    QList<FrameStruct> flush();

    static QByteArray buildFrame(FrameStruct frame);
    static QString parseFunctionCode(unsigned char code);

private:
    int nextHeader(int from) const;
    void fillRecord(FrameStruct &frame, int pos, int total, bool shortLayout) const;

    QByteArray buffer;
    DeviceType type;
    unsigned char head = 0;
    int headerSize = 8;
    int lengthPos = 6;
};

#endif // PARKLINK_PROTOCOLPARSER_H
