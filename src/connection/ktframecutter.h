#ifndef PARKLINK_KTFRAMECUTTER_H
#define PARKLINK_KTFRAMECUTTER_H

/// \file
/// Cutting a received stream into frames.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

#include <parklink/core/protocol/protocolparser.h>

class QLoggingCategory;

/// Cuts one received byte stream into frames, with one parser for each kind
/// of device the link may carry, and keeps a damaged frame from holding up
/// the frames behind it: a length byte hit by noise makes a frame claim more
/// bytes than it has, and its parser would wait for them while every valid
/// frame behind it waits too. Once the line has been quiet for longer than a
/// whole frame could take, no byte still to come belongs to the frame held,
/// so it is given up and the complete frames behind it come out at once.
class KTFrameCutter : public QObject
{
    Q_OBJECT
public:
    /// A gap that rides out the delays between the segments or datagrams
    /// of one frame on a network link.
    static constexpr int NETWORK_QUIET_GAP_MS = 500;
    /// No serial line waits less: a USB-serial adapter delivers in bursts.
    static constexpr int SERIAL_QUIET_GAP_FLOOR_MS = 100;

    /// Constructs a cutter with one parser for each of `types`, in the
    /// order frames of one block are grouped, and a quiet gap in ms. A dropped partial frame is logged at debug level under
    /// `category`, which must outlive this object.
    KTFrameCutter(const std::vector<DeviceType> &types, const QLoggingCategory &category,
                  int quietGapMs = NETWORK_QUIET_GAP_MS);

    /// The frames that `bytes` complete, grouped by device kind in the order
    /// of the parsers, each kind in stream order.
    QList<FrameStruct> cut(const QByteArray &bytes);
    /// Forgets whatever is held: a link that starts again begins a new
    /// stream, and a stopped one delivers nothing more.
    void clear();

    /// How long the line must stay quiet, in ms, before a held incomplete frame is given up.
    int getQuietGap() const;
    /// Sets the quiet gap in ms.
    void setQuietGap(int ms);
    /// Sets what reads the bytes that have reached the link but not yet
    /// this cutter; it is called before a held frame is given up, since an
    /// event loop that was busy may see the gap end before it sees the
    /// bytes that arrived within it.
    void setPendingReader(std::function<void()> reader);
    /// Time the longest frame takes on a serial line with these settings
    /// (Qt's values for parity and stop bits), and never below the floor.
    static int serialQuietGap(int baudRate, int dataBits, int parity, int stopBits);

signals:
    /// Frames freed by giving up an incomplete frame, grouped as cut()
    /// groups them.
    void sigRecovered(const QList<FrameStruct> &frames);

private:
    void giveUpHeld();

    std::vector<ProtocolParser> parsers;
    const QLoggingCategory &category;
    QTimer quietTimer;
    std::function<void()> pendingReader;
};

#endif // PARKLINK_KTFRAMECUTTER_H
