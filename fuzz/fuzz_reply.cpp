// The automatic answers to station reports, for whatever a station sends.
//
// Input: the bytes a station sends, cut into frames by a station parser;
// and, so that every code is reached without a valid check byte, the same
// bytes read as one report: function code, two ID bytes, data.
//
// A report is answered with exactly one station frame under the report's
// code and ID carrying the report's sequence byte; anything else gets no
// answer at all.

#include "core/common/helper.h"
#include "core/device/station.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/protocolparser.h"
#include "fuzzsupport.h"

namespace {

const int TIME_FIELDS = 7;

bool expectsAnswer(const FrameStruct &report)
{
    switch (report.code) {
    case FunctionCode::STATION_REGISTRATION:
    case FunctionCode::STATION_TIME:
    case FunctionCode::STATION_HEARTBEAT:
    case 0x13:
    case 0x14:
    case FunctionCode::STATION_FORWARD:
        return true;
    default:
        return false;
    }
}

// Year, month, day, hour, minute, second, hundredths.
void checkClock(const QByteArray &fields)
{
    FUZZ_EXPECT(byteAt(fields, 1) >= 1 && byteAt(fields, 1) <= 12);
    FUZZ_EXPECT(byteAt(fields, 2) >= 1 && byteAt(fields, 2) <= 31);
    FUZZ_EXPECT(byteAt(fields, 3) < 24 && byteAt(fields, 4) < 60 && byteAt(fields, 5) < 60);
    FUZZ_EXPECT(byteAt(fields, 6) < 100);
}

void checkAnswer(const FrameStruct &report)
{
    const QByteArray answer = Station::reply(report);
    if (!expectsAnswer(report)) {
        FUZZ_EXPECT(answer.isEmpty());
        return;
    }
    // Sent to the station under the host's header; read back with the
    // station's own header the check byte stays valid.
    FUZZ_EXPECT(answer.size() >= 9);
    const unsigned char toStation = FrameFormat::headerByte(DEVICE_STATION, DIRECTION_TO_DEVICE);
    FUZZ_EXPECT(byteAt(answer, 0) == toStation && byteAt(answer, 1) == toStation);
    QByteArray asSent = answer;
    asSent[0] = asSent[1] = char(FrameFormat::headerByte(DEVICE_STATION, DIRECTION_FROM_DEVICE));
    ProtocolParser parser(DEVICE_STATION);
    const QList<FrameStruct> frames = parser.Parse(asSent);
    FUZZ_EXPECT(frames.size() == 1);
    const FrameStruct &back = frames.first();
    FUZZ_EXPECT(back.frame == asSent && back.longFormat);
    FUZZ_EXPECT(back.code == report.code && back.id == report.id);
    const QByteArray sequence = report.data.left(1);
    FUZZ_EXPECT(back.data.left(sequence.size()) == sequence);
    if (report.code == FunctionCode::STATION_TIME) {
        FUZZ_EXPECT(back.data.size() == sequence.size() + TIME_FIELDS);
        checkClock(back.data.right(TIME_FIELDS));
    } else {
        FUZZ_EXPECT(back.data == sequence);
    }
}

FrameStruct readAsReport(const QByteArray &bytes)
{
    FrameStruct report;
    report.type = DEVICE_STATION;
    report.longFormat = true;
    report.code = byteAt(bytes, 0);
    report.id = Helper::byteArray2String(bytes.mid(1, 2)).leftJustified(4, QLatin1Char('0'), true);
    report.data = bytes.mid(3);
    return report;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    ProtocolParser parser(DEVICE_STATION);
    for (const FrameStruct &report : parser.Parse(bytes))
        checkAnswer(report);
    checkAnswer(readAsReport(bytes));
    return 0;
}
