// Throughput of the frame parser against this machine's own memcpy rate.

#include "core/protocol/protocolparser.h"

#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The stream stops growing at the first frame that reaches this size, so it may be slightly
// longer.
const int STREAM_SIZE = 16 * 1024 * 1024;
const int BLOCK_SIZE = 4096;
const int ROUNDS = 5;

// Frames of mixed layouts and sizes as a node sends them.
QByteArray validTraffic(int *frameCount)
{
    // A fixed seed gives the same stream and frame count on every run.
    QRandomGenerator random(2026);
    const unsigned char codes[] = {0xA2, 0x81, 0x95, 0xF2, 0xF3, 0x52, 0x60, 0xD2};
    QByteArray stream;
    // The extra 300 bytes leave room for the last frame, whose data alone can be up to 255 bytes,
    // past STREAM_SIZE.
    stream.reserve(STREAM_SIZE + 300);
    *frameCount = 0;
    while (stream.size() < STREAM_SIZE) {
        FrameStruct frame;
        frame.type = DEVICE_DTU; // long layout frames with a 3-byte ID
        frame.id = QStringLiteral("0A1B2C");
        frame.code = codes[random.bounded(int(sizeof codes))];
        frame.data.resize(random.bounded(256));
        for (char &byte : frame.data)
            byte = char(random.bounded(256));
        // Codes of 0x80 and above, except 0xD2, are sent as node frames. For example, 0xA2 becomes
        // a node frame, while 0x52 and 0xD2 keep the DTU type.
        const bool shortLayout = frame.code >= 0x80 && frame.code != 0xD2;
        if (shortLayout)
            frame.type = DEVICE_NODE;
        QByteArray bytes = ProtocolParser::buildFrame(frame);
        bytes[0] = bytes[1] = char(0xAB); // received header; the XOR stays valid
        stream += bytes;
        // Kept to check the counts the parser finds.
        ++*frameCount;
    }
    return stream;
}

// Header pairs everywhere, none of them a valid frame.
QByteArray adversarialNoise()
{
    // Expected to yield zero frames, which main checks.
    return QByteArray(STREAM_SIZE, char(0xAB));
}

double bestSeconds(const std::function<void()> &work)
{
    // Taking the fastest of ROUNDS runs keeps out rounds slowed by other work on the machine.
    double best = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

int parseInBlocks(const QByteArray &stream, int blockSize)
{
    // A new parser for every call, so no state carries over between rounds.
    ProtocolParser parser(DEVICE_NODE);
    int frames = 0;
    // fromRawData wraps each block without copying it. min trims the last block. Passing
    // traffic.size() as the block size makes (b) a single block.
    for (int offset = 0; offset < stream.size(); offset += blockSize)
        frames += parser.Parse(QByteArray::fromRawData(stream.constData() + offset,
                                                        std::min(blockSize, stream.size() - offset))).size();
    return frames;
}

void report(const char *name, double seconds, int frames, double memcpySeconds)
{
    const double megabytes = STREAM_SIZE / (1024.0 * 1024.0);
    // The ratio is how many times slower than memcpy. For example, 0.05 s against 0.005 s prints
    // 1/10.
    std::printf("%-34s %9.1f MB/s %12.0f frames/s   1/%.0f of memcpy\n", name, megabytes / seconds,
                frames / seconds, seconds / memcpySeconds);
}

} // namespace

int main()
{
    int frameCount = 0;
    const QByteArray traffic = validTraffic(&frameCount);
    const QByteArray noise = adversarialNoise();

    std::vector<char> target(static_cast<size_t>(STREAM_SIZE));
    const double memcpySeconds = bestSeconds([&] {
        std::memcpy(target.data(), traffic.constData(), size_t(STREAM_SIZE));
        // Makes the target look used, so the optimizer cannot drop the copy.
        asm volatile("" ::"r"(target.data()) : "memory");
    });

    int framesA = 0, framesB = 0, framesC = 0;
    const double a = bestSeconds([&] { framesA = parseInBlocks(traffic, BLOCK_SIZE); });
    const double b = bestSeconds([&] { framesB = parseInBlocks(traffic, traffic.size()); });
    const double c = bestSeconds([&] { framesC = parseInBlocks(noise, BLOCK_SIZE); });

    std::printf("parser throughput, 16 MiB per workload, best of %d rounds\n", ROUNDS);
    report("(a) valid frames, 4 KiB blocks", a, framesA, memcpySeconds);
    report("(b) valid frames, one block", b, framesB, memcpySeconds);
    report("(c) adversarial noise, 4 KiB", c, framesC, memcpySeconds);
    std::printf("%-34s %9.1f MB/s\n", "(d) memcpy", STREAM_SIZE / (1024.0 * 1024.0) / memcpySeconds);
    std::printf("frames expected %d, found (a) %d (b) %d; (b)/(a) time %.2f\n", frameCount, framesA, framesB, b / a);
    // Exit 0 only if both valid runs found exactly frameCount frames and the noise run found none.
    return framesA == frameCount && framesB == frameCount && framesC == 0 ? 0 : 1;
}
