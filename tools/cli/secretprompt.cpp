#include "secretprompt.h"

#include "argcheck.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

const int PROMPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t promptInterrupted = 0;

extern "C" void onPromptSignal(int)
{
    promptInterrupted = 1;
}

// While the prompt waits, Ctrl-C (or a hang-up) must end the wait rather
// than the process: the terminal's echo is off and has to be put back.
// Without SA_RESTART the read returns with EINTR.
class PromptSignals
{
public:
    PromptSignals()
    {
        promptInterrupted = 0;
        struct sigaction action {};
        action.sa_handler = onPromptSignal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(PROMPT_SIGNALS); ++i)
            sigaction(PROMPT_SIGNALS[i], &action, &saved[i]);
    }
    ~PromptSignals()
    {
        for (size_t i = 0; i < std::size(PROMPT_SIGNALS); ++i)
            sigaction(PROMPT_SIGNALS[i], &saved[i], nullptr);
    }
    PromptSignals(const PromptSignals &) = delete;
    PromptSignals &operator=(const PromptSignals &) = delete;

private:
    struct sigaction saved[std::size(PROMPT_SIGNALS)] {};
};

// One line from standard input, read byte by byte so that nothing beyond
// it is taken from the terminal. False when a signal ended the wait.
bool readLine(std::string *line)
{
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (promptInterrupted)
            return false;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return true;
        line->push_back(c);
    }
}

} // namespace

bool readSecret(const QString &prompt, QString *secret)
{
    if (!isatty(STDIN_FILENO))
        return false;
    PromptSignals interrupts;
    termios saved {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return false;
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    silent.c_lflag |= ECHONL;
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    const bool answered = readLine(&line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!answered) {
        // The line break the silent terminal did not show.
        std::fputs("\n", stderr);
        throw PromptCancelled();
    }
    *secret = QString::fromLocal8Bit(line.data(), int(line.size()));
    return true;
}

bool readApnPassword(const QString &prompt, QString *secret)
{
    const char variable[] = "PARKLINK_APN_PASSWORD";
    if (!qEnvironmentVariableIsSet(variable)) {
        if (!readSecret(prompt, secret))
            return false;
        // Enter or Ctrl-D alone would clear the station's password.
        if (secret->isEmpty())
            throw UsageError{QStringLiteral("no APN password typed: nothing is changed")};
        return true;
    }
    *secret = qEnvironmentVariable(variable);
    if (secret->isEmpty())
        throw UsageError{QStringLiteral("%1 is empty: set it to the APN password, or unset it to be asked").arg(QLatin1String(variable))};
    return true;
}
