#include "connection/ktframecutter.h"

#include <QLoggingCategory>

#include <cmath>

namespace {
// A long-layout header and 255 data bytes.
const int LONGEST_FRAME = 9 + 255;
// Enough of a dropped frame to recognise it in a log.
const int LOGGED_BYTES = 16;

bool isHeld(const ProtocolParser &parser)
{
    return !parser.getPending().isEmpty();
}
} // namespace

KTFrameCutter::KTFrameCutter(const std::vector<DeviceType> &types, const QLoggingCategory &category,
                             int quietGapMs)
    : category(category)
{
    for (DeviceType type : types)
        parsers.emplace_back(type);
    quietTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early, inside the gap.
    quietTimer.setTimerType(Qt::PreciseTimer);
    quietTimer.setInterval(quietGapMs);
    connect(&quietTimer, &QTimer::timeout, this, &KTFrameCutter::giveUpHeld);
}

QList<FrameStruct> KTFrameCutter::cut(const QByteArray &bytes)
{
    QList<FrameStruct> frames;
    if (bytes.isEmpty())
        return frames;
    bool held = false;
    for (ProtocolParser &parser : parsers) {
        frames += parser.Parse(bytes);
        held = held || isHeld(parser);
    }
    // Every byte that arrives restarts the wait: the line is not quiet.
    if (held)
        quietTimer.start();
    else
        quietTimer.stop();
    return frames;
}

void KTFrameCutter::clear()
{
    quietTimer.stop();
    for (ProtocolParser &parser : parsers)
        parser.flush();
}

int KTFrameCutter::getQuietGap() const
{
    return quietTimer.interval();
}

void KTFrameCutter::setQuietGap(int ms)
{
    quietTimer.setInterval(ms);
}

int KTFrameCutter::serialQuietGap(int baudRate, int dataBits, int parity, int stopBits)
{
    if (baudRate <= 0)
        return SERIAL_QUIET_GAP_FLOOR_MS;
    // A start bit, the data bits, a parity bit unless there is none, and
    // one stop bit or, for one and a half or two, two.
    const int bitsPerByte = 1 + dataBits + (parity == 0 ? 0 : 1) + (stopBits == 1 ? 1 : 2);
    const double frameMs = 1000.0 * LONGEST_FRAME * bitsPerByte / baudRate;
    return qMax(SERIAL_QUIET_GAP_FLOOR_MS, int(std::ceil(frameMs)));
}

void KTFrameCutter::setPendingReader(std::function<void()> reader)
{
    pendingReader = std::move(reader);
}

void KTFrameCutter::giveUpHeld()
{
    if (pendingReader) {
        pendingReader();
        // Bytes came after all, and the wait started again.
        if (quietTimer.isActive())
            return;
    }
    QList<FrameStruct> frames;
    for (ProtocolParser &parser : parsers) {
        const QByteArray held = parser.getPending();
        // A single byte is what noise leaves behind, no frame.
        if (held.size() > 1)
            qCDebug(category).noquote() << QStringLiteral("丢弃不完整的帧（%1 字节）：%2")
                                               .arg(held.size())
                                               .arg(QString::fromLatin1(held.left(LOGGED_BYTES).toHex(' ').toUpper()));
        frames += parser.flush();
    }
    if (!frames.isEmpty())
        emit sigRecovered(frames);
}
