/*
 * Splits a peer's bytes into capture packets: frames and the gaps between them go out at once,
 * while a tail that may still begin a frame is held until flush.
 */
#include "capturestream.h"

#include "core/protocol/frameformat.h"

namespace {

constexpr int LONGEST_FRAME = FrameFormat::LONG_HEADER_SIZE + FrameFormat::MAX_DATA_SIZE;

} // namespace

CaptureStream::CaptureStream(const FrameReader &reader) : reader(&reader)
{
}

QList<QByteArray> CaptureStream::cut(const QByteArray &bytes)
{
    held.append(bytes);
    int stray = 0;
    QList<QByteArray> packets;
    int settled = 0;
    for (const ReadFrame &read : reader->find(held, &stray)) {
        if (read.offset > settled)
            packets << held.mid(settled, read.offset - settled);
        packets << read.frame.frame;
        settled = read.offset + read.frame.frame.size();
    }
    // A frame that began this far back would be complete, and found.
    const int undecided = held.size() - LONGEST_FRAME + 1;
    if (undecided > settled) {
        packets << held.mid(settled, undecided - settled);
        settled = undecided;
    }
    held.remove(0, settled);
    return packets;
}

QByteArray CaptureStream::flush()
{
    QByteArray rest;
    rest.swap(held);
    return rest;
}
