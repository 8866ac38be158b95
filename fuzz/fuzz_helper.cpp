// The text conversions of Helper, fed any bytes and any text.
//
// Input: from the end backwards the numbers the conversions take (base,
// piece length, width, index, seconds, Unix time), a short first text; the
// rest is both the byte array and, read as UTF-8, the second text.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "core/common/helper.h"
#include "fuzzsupport.h"

namespace {

// Both hex forms must round-trip exactly: the compact form has two characters per byte, the spaced
// one three. Any text, hex or not, must parse without crashing, and string2ByteArray must give one
// byte per two characters, rounding up (5 characters give 3 bytes).
void checkHexForms(const QByteArray &bytes, const QString &text)
{
    const QString compact = Helper::byteArray2String(bytes);
    FUZZ_EXPECT(compact.size() == 2 * bytes.size());
    FUZZ_EXPECT(Helper::string2ByteArray(compact) == bytes);
    const QString spaced = Helper::byteArray2Text(bytes);
    FUZZ_EXPECT(spaced.size() == 3 * bytes.size());
    FUZZ_EXPECT(Helper::text2ByteArray(spaced) == bytes);
    FUZZ_EXPECT(Helper::string2ByteArray(text).size() == (text.size() + 1) / 2);
    Helper::text2ByteArray(text);
    for (QChar c : Helper::deleteAllSpace(text))
        FUZZ_EXPECT(!c.isSpace());
}

void checkNumbers(const QByteArray &bytes, unsigned int value, int width)
{
    // byteArray2Uint reads at most the first four bytes, so re-encoding at the width of that head
    // must give the head back (2 input bytes are written back as 2 bytes).
    const QByteArray head = bytes.left(4);
    const unsigned int read = Helper::byteArray2Uint(bytes);
    FUZZ_EXPECT(Helper::uint2ByteArray(read, head.size()) == head);
    // The width is clamped to 0..4: -8 gives an empty array and 300 gives four bytes.
    FUZZ_EXPECT(Helper::uint2ByteArray(value, width).size() == qBound(0, width, 4));
    FUZZ_EXPECT(Helper::byteArray2Uint(Helper::uint2ByteArray(value, 4)) == value);
}

void checkAddresses(const QByteArray &bytes, const QString &text)
{
    const QString ip = Helper::byteArray2Ip(bytes.left(4));
    if (bytes.size() >= 4)
        FUZZ_EXPECT(Helper::ip2BytaArray(ip) == bytes.left(4));
    else
        FUZZ_EXPECT(ip == QStringLiteral("0.0.0.0"));
    // Any text, however malformed, must parse to exactly four bytes.
    FUZZ_EXPECT(Helper::ip2BytaArray(text).size() == 4);
}

// Digits only, each valid in the base.
bool isNumberText(const QString &text, int base)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        bool ok = false;
        // Base 36 reads 0-9 and letters of either case as digit values 0..35, so comparing with
        // the base rejects digits the base lacks (for example 'a' in base 10).
        const int digit = QString(c).toInt(&ok, 36);
        if (!ok || digit >= base)
            return false;
    }
    return true;
}

// Pieces of this many digits still fit an int.
bool pieceFitsInt(int base, int pieceLength)
{
    // The largest piece value is base^pieceLength - 1. In base 10, 9 digits give 999,999,999,
    // which fits an int; 10 digits give 9,999,999,999, which does not.
    quint64 largest = 1;
    for (int i = 0; i < pieceLength; ++i)
        largest *= quint64(base);
    return largest - 1 <= quint64(INT_MAX);
}

void checkLongNumber(const QString &text, int base, int pieceLength)
{
    // Called before the filter, so out-of-range bases, piece lengths and non-digit text also reach
    // it; for those, only a crash counts.
    const quint64 value = Helper::StrToULL(text, base, pieceLength);
    if (base < 2 || base > 36 || pieceLength < 1 || !pieceFitsInt(base, pieceLength) || !isNumberText(text, base))
        return;
    bool fits = false;
    // Compared only when Qt's own parse does not overflow 64 bits.
    const quint64 expected = text.toULongLong(&fits, base);
    if (fits)
        FUZZ_EXPECT(value == expected);
}

void checkVersions(const QString &first, const QString &second)
{
    // Sameness must be reflexive and symmetric. Newness must be irreflexive, never hold both ways,
    // and never hold together with sameness.
    FUZZ_EXPECT(Helper::isSameVersion(first, first));
    FUZZ_EXPECT(Helper::isSameVersion(first, second) == Helper::isSameVersion(second, first));
    FUZZ_EXPECT(!Helper::isNewVersion(first, first));
    const bool newer = Helper::isNewVersion(first, second);
    FUZZ_EXPECT(!(newer && Helper::isNewVersion(second, first)));
    FUZZ_EXPECT(!(newer && Helper::isSameVersion(first, second)));
}

void checkTexts(const QString &text, int width, int index, int seconds, unsigned int utc)
{
    // Padding only widens, and a negative width leaves the text as it is.
    FUZZ_EXPECT(Helper::addSpace(text, width).size() == qMax(text.size(), width));
    const QStringList list = text.split(QLatin1Char(','));
    const QString item = Helper::getItem(list, index);
    if (index >= 0 && index < list.size())
        FUZZ_EXPECT(item == list.at(index));
    else
        FUZZ_EXPECT(item == QStringLiteral("数据错误(%1)").arg(index));
    FUZZ_EXPECT(Helper::displayTimeLength(seconds).endsWith(QStringLiteral("秒")));
    FUZZ_EXPECT(Helper::utc2String(utc).size() == 19);
}

void checkChecksums(const QByteArray &bytes)
{
    // A CRC-16/XMODEM appended high byte first leaves a zero remainder.
    const QByteArray crc = Helper::crcCheck(bytes);
    FUZZ_EXPECT(crc.size() == 2);
    FUZZ_EXPECT(Helper::crcCheck(bytes + crc) == QByteArray(2, '\0'));
    // Appending the XOR byte must make the XOR of the whole zero.
    FUZZ_EXPECT(Helper::xorCheck(bytes + char(Helper::xorCheck(bytes))) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Each range runs one step past the valid values on both sides, so the rejected cases are fed
    // too.
    const int base = input.ConsumeIntegralInRange<int>(-1, 37);
    const int pieceLength = input.ConsumeIntegralInRange<int>(-1, 20);
    const int width = input.ConsumeIntegralInRange<int>(-8, 300);
    const int index = input.ConsumeIntegral<int>();
    const int seconds = input.ConsumeIntegral<int>();
    const auto utc = input.ConsumeIntegral<unsigned int>();
    const std::string firstText = input.ConsumeRandomLengthString(64);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QString first = QString::fromUtf8(firstText.data(), int(firstText.size()));
    const QByteArray bytes(rest.data(), int(rest.size()));
    // Invalid UTF-8 becomes replacement characters, so text need not match bytes in length.
    const QString text = QString::fromUtf8(bytes);

    checkHexForms(bytes, text);
    // The index doubles as the unsigned value.
    checkNumbers(bytes, static_cast<unsigned int>(index), width);
    checkAddresses(bytes, text);
    checkLongNumber(text, base, pieceLength);
    checkLongNumber(first, base, pieceLength);
    checkVersions(first, text);
    checkTexts(text, width, index, seconds, utc);
    checkChecksums(bytes);
    return 0;
}
