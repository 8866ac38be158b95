/*
 * Turns a comma-separated script such as "occupied@2000" into SimParkingStep values and builds
 * each step's report, with the function code from code() and the data bytes from data().
 * parseScript() replaces the output list only when every part parses. On the first bad part it
 * sets the error text and leaves the list untouched.
 */
#include "simparking.h"

#include <QRegularExpression>

#include "core/protocol/functioncode.h"

namespace {

const struct {
    const char *name;
    SimParkingStep::State state;
} STATE_NAMES[] = {
    {"free", SimParkingStep::Free},
    {"occupied", SimParkingStep::Occupied},
    {"staying", SimParkingStep::Staying},
    {"passing", SimParkingStep::Passing},
};

// Occupancy and head-to-tail gap in 10 ms steps: a car that stays five
// seconds, and one that passes in 300 ms with 1.5 s to the next.
const int STAYING_OCCUPANCY = 500;
const int PASSING_OCCUPANCY = 30;
const int PASSING_GAP = 150;

// Big-endian two bytes; 500 gives 0x01 0xF4.
QByteArray word(int value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

} // namespace

bool SimParkingStep::parseScript(const QString &text, QList<SimParkingStep> *steps, QString *error)
{
    // Anchored, so the whole trimmed part must match. At most nine digits keep toInt() within int
    // range. An empty text or a trailing comma leaves an empty part, which fails.
    static const QRegularExpression stepPattern(QRegularExpression::anchoredPattern(QStringLiteral("([a-z]+)@(\\d{1,9})")));
    QList<SimParkingStep> parsed;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = stepPattern.match(part.trimmed());
        bool known = false;
        // A part that matches the pattern but names no known state, such as "parked@10", fails as
        // well.
        for (const auto &entry : STATE_NAMES) {
            if (match.hasMatch() && match.captured(1) == QLatin1String(entry.name)) {
                parsed.append({match.captured(2).toInt(), entry.state});
                known = true;
            }
        }
        if (!known) {
            *error = QStringLiteral("bad parking step \"%1\": expected free, occupied, staying or passing, "
                                    "then @ and the time in ms (occupied@2000)").arg(part);
            return false;
        }
    }
    *steps = parsed;
    return true;
}

unsigned char SimParkingStep::code() const
{
    return state == Free || state == Occupied ? FunctionCode::NODE_STATIC_PARKING : FunctionCode::NODE_PASSING_DETAILS;
}

QByteArray SimParkingStep::data(unsigned char seq, unsigned char position) const
{
    // Free and Occupied yield nine bytes. Staying and Passing yield seven: sequence, two zero
    // bytes, the occupancy word and the gap word.
    switch (state) {
    case Free:
    case Occupied:
        // Sequence, a spare byte, no delay, the state bit, two spare bytes,
        // the position.
        return QByteArray(1, char(seq)) + QByteArray(4, '\0') + char(state == Occupied ? 1 : 0)
            + QByteArray(2, '\0') + char(position);
    case Staying:
        return QByteArray(1, char(seq)) + QByteArray(2, '\0') + word(STAYING_OCCUPANCY) + word(0);
    case Passing:
        return QByteArray(1, char(seq)) + QByteArray(2, '\0') + word(PASSING_OCCUPANCY) + word(PASSING_GAP);
    }
    return QByteArray();
}
