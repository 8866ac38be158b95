#ifndef PARKLINK_FUZZ_FUZZSUPPORT_H
#define PARKLINK_FUZZ_FUZZSUPPORT_H

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

// A broken property aborts, so that libFuzzer keeps the input as a crash.
#define FUZZ_EXPECT(condition) \
    ((condition) ? void(0) : fuzzExpectFailed(#condition, __FILE__, __LINE__))

[[noreturn]] inline void fuzzExpectFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "property broken: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

// The byte at `index`, or 0 outside the array.
inline unsigned char byteAt(const QByteArray &bytes, int index)
{
    return index >= 0 && index < bytes.size() ? static_cast<unsigned char>(bytes.at(index)) : 0;
}

#endif // PARKLINK_FUZZ_FUZZSUPPORT_H
