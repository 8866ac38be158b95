#ifndef PARKLINK_PROTOCOLPARSER_H
#define PARKLINK_PROTOCOLPARSER_H

/// \file
/// Frames: the frame record, the device and transport kinds, and the codec.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

/// Kind of device a frame belongs to.
enum DeviceType {
    DEVICE_STATION = 1, ///< Base station: frames with a 2-byte ID (4 hex digits).
    DEVICE_NODE = 2, ///< Node (parking detector or lock): 3-byte ID (6 hex digits).
    DEVICE_DTU = 3 ///< Transparent-transmission module: 3-byte ID (6 hex digits).
};

/// Kind of transport a frame travelled on; see KTAbstractConnection::getType().
enum ConnectionType {
    CONNECTION_SERIAL = 0, ///< KTSerialPort.
    CONNECTION_TCP_SERVER = 1, ///< KTTcpServer.
    CONNECTION_TCP_CLIENT = 2, ///< KTTcpClient.
    CONNECTION_UDP_CLIENT = 3 ///< KTUdpClient.
};

/// One protocol frame as a copyable record. Registered as a Qt meta-type,
/// so it travels through queued signal connections.
struct FrameStruct {
    DeviceType type = DEVICE_STATION; ///< Kind of device: of the parser that found the frame, or the one to build for.
    bool longFormat = false; ///< True for the long layout (9-byte header, stations and DTUs); set by the parser.
    QString id; ///< Device ID as upper-case hex text: 4 characters for a station frame, 6 otherwise.
    unsigned char code = 0; ///< Function code; see ProtocolParser::parseFunctionCode().
    QByteArray frame; ///< The whole frame as received, header and check byte included; filled by the parser only.
    QByteArray data; ///< The payload: every byte after the header (at most 255).
};

Q_DECLARE_METATYPE(FrameStruct)
Q_DECLARE_METATYPE(ConnectionType)

/// Cuts a received byte stream into the frames of one device type, and builds
/// the frames sent to devices.
///
/// A frame is two header bytes, the device ID, the function code, the data
/// length, an XOR check byte that makes the XOR of the whole frame 0, and
/// the data. Devices send with the header AA AA (station), AB AB (node) or
/// AC AC (DTU); the host sends with AB AB to a station, AA AA to a node and
/// AD AD to a DTU. Nodes use the short layout (8-byte header); stations and
/// DTUs the long one (9 bytes, a zero byte before the length).
class ProtocolParser
{
public:
    /// Constructs a parser for frames from devices of `type`, with an empty buffer.
    explicit ProtocolParser(DeviceType type);

    /// Appends the bytes and returns every complete, valid frame now buffered,
    /// in stream order. Incomplete trailing bytes wait for the next call.
    QList<FrameStruct> Parse(const QByteArray &bytes);

    /// Bytes held for a frame that is not complete yet (or, of noise, the
    /// last byte, which may begin the next header).
    const QByteArray &getPending() const;
    /// Gives up what is held: the incomplete frame at the front can start no
    /// frame, so the search resumes after its first byte, and again after
    /// every candidate that stays incomplete. Returns the complete, valid
    /// frames found behind it, in stream order; nothing stays held. For a
    /// transport whose line has gone quiet: no byte still to come can
    /// complete what it holds.
    QList<FrameStruct> flush();

    /// The bytes to send to a device: the header for `type`, `id`, `code`,
    /// the check byte and `data`. Empty for an unknown type.
    static QByteArray buildFrame(FrameStruct frame);
    /// The name of a function code, for example "读取基站" for 0x52.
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
