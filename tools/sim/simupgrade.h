#ifndef PARKLINK_SIM_SIMUPGRADE_H
#define PARKLINK_SIM_SIMUPGRADE_H

#include <QByteArray>
#include <QObject>
#include <QTimer>

// Packet kinds of a firmware transfer.
enum : unsigned char {
    PACKET_KIND_FIRST = 1,
    PACKET_KIND_MIDDLE = 2,
    PACKET_KIND_LAST = 3
};

// A firmware image put together from 128-byte packets that arrive in order.
class SimFirmwareImage
{
public:
    enum Outcome { STORED, REPEATED, GAP, MALFORMED };

    // Packet frame data: sequence byte, kind, index (2 bytes), 128 bytes.
    Outcome store(const QByteArray &data);
    int nextIndex() const { return packets; }
    // The image without the 0xFF padding of its last packet.
    QByteArray image() const;

private:
    QByteArray bytes;
    int packets = 0;
};

// The device side of a transfer the device drives: it asks for packet 0,
// then for each next one, asks again when an answer is late or a packet is
// skipped, and reports the whole image once the last packet is in.
class SimUpgrade : public QObject
{
    Q_OBJECT
public:
    SimUpgrade(unsigned char code, int retryMs, int retries, QObject *parent);

    unsigned char code() const { return transferCode; }
    void begin();
    // Data of a packet frame the host sent.
    void take(const QByteArray &data);

signals:
    // The device sends a request (or, with kind 3, its completion) frame.
    void request(unsigned char kind, int index);
    void completed(const QByteArray &image, const QByteArray &version);
    void abandoned();

private:
    void ask();
    void retry();

    unsigned char transferCode;
    int retryLimit;
    int unanswered = 0;
    SimFirmwareImage firmware;
    QTimer retryTimer;
};

#endif // PARKLINK_SIM_SIMUPGRADE_H
