#ifndef PARKLINK_FUZZ_FUZZSUPPORT_H
#define PARKLINK_FUZZ_FUZZSUPPORT_H

#include <QByteArray>

#include "core/protocol/bytereader.h"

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

using ByteReader::byteAt;

#endif // PARKLINK_FUZZ_FUZZSUPPORT_H
