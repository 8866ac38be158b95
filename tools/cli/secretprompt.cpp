#include "secretprompt.h"

#include "argcheck.h"

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

bool readSecret(const QString &prompt, QString *secret)
{
    if (!isatty(STDIN_FILENO))
        return false;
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
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    *secret = QString::fromLocal8Bit(line.data(), int(line.size()));
    return true;
}

bool readApnPassword(const QString &prompt, QString *secret)
{
    const char variable[] = "PARKLINK_APN_PASSWORD";
    if (!qEnvironmentVariableIsSet(variable))
        return readSecret(prompt, secret);
    *secret = qEnvironmentVariable(variable);
    if (secret->isEmpty())
        throw UsageError{QStringLiteral("%1 is empty: set it to the APN password, or unset it to be asked").arg(QLatin1String(variable))};
    return true;
}
