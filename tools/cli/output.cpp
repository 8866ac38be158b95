/*
 * Writes parklink's user-facing output: results and info lines go to standard output, errors and
 * warnings to standard error, and JSON objects one per line. Text passes through
 * LocaleText::encode. On a terminal a progress line is rewritten in place and closed by the next
 * result or error. The first failed write to standard output is kept so the caller can report it.
 */
#include "output.h"

#include <QJsonDocument>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "framereader.h"
#include "localetext.h"
#include "taskresult.h"
#include "core/common/helper.h"
#include "core/task/basetask.h"

namespace {

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Errors quote what the user typed; control characters in it are shown as
// escapes so that every error stays on one line.
QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    // A bell character, for instance, becomes \x07, so a quoted argument cannot break the line.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            line += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            line += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            line += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control)
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

// A terminal that understands escape sequences: a dumb one (an editor's
// shell buffer, a serial console) would show them as they are.
bool escapesShown()
{
    const QByteArray term = qgetenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && !term.isEmpty() && term != "dumb";
}

} // namespace

Output::Output(const Mode &mode)
    : mode(mode), isTerminal(escapesShown())
{
}

void Output::result(const QString &text)
{
    endProgress();
    write(stdout, text + QLatin1Char('\n'));
}

void Output::info(const QString &text)
{
    // info is dropped in JSON and quiet mode, but result is not, so results and text-mode
    // cancellations always print.
    if (!mode.json && !mode.quiet)
        result(text);
}

void Output::error(const QString &text)
{
    endProgress();
    write(stderr, QStringLiteral("parklink: %1\n").arg(oneLine(text)));
}

void Output::warning(const QString &text)
{
    error(text);
}

// JSON is UTF-8 whatever the locale: that is what its readers expect.
void Output::object(const QJsonObject &object)
{
    write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void Output::cancelled(const QString &command)
{
    if (!mode.json) {
        result(QStringLiteral("操作取消"));
        return;
    }
    object({{QStringLiteral("command"), command},
            {QStringLiteral("state"), TaskResult::stateName(STATE_CANCELLED)},
            {QStringLiteral("content"), QStringLiteral("操作取消")}});
}

void Output::progress(const QString &text)
{
    // Off a terminal each progress text gets its own line, since carriage returns and escapes
    // would show as they are.
    if (!isTerminal) {
        result(text);
        return;
    }
    // \r returns to the start of the line and ESC[K clears it, so the next text replaces this one;
    // no newline is written until endProgress.
    write(stdout, QStringLiteral("\r\x1b[K") + text);
    progressShown = true;
}

void Output::endProgress()
{
    if (!progressShown)
        return;
    progressShown = false;
    write(stdout, QStringLiteral("\n"));
}

QString Output::trafficLine(bool sent, const QByteArray &bytes, bool hideData)
{
    return QStringLiteral("%1 %2 %3").arg(now(), sent ? QStringLiteral(">>") : QStringLiteral("<<"),
                                          FrameReader::hexText(bytes, hideData));
}

QJsonObject Output::trafficObject(bool sent, const QByteArray &bytes, bool hideData)
{
    return {{QStringLiteral("time"), now()},
            {QStringLiteral("direction"), sent ? QStringLiteral("sent") : QStringLiteral("received")},
            {QStringLiteral("hex"), FrameReader::hexText(bytes, hideData)}};
}

void Output::write(FILE *stream, const QString &text)
{
    write(stream, LocaleText::encode(text));
}

void Output::write(FILE *stream, const QByteArray &bytes)
{
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    // Each write is flushed at once. Only the first standard-output failure is kept, with errno
    // read right after the failing call, and standard-error failures are not recorded.
    if ((std::fflush(stream) != 0 || !written) && stream == stdout && failure.isEmpty())
        failure = QString::fromLocal8Bit(std::strerror(errno));
}
