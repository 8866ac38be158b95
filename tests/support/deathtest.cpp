#include "deathtest.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

DeathResult runInChild(const std::function<void()> &call)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // Qt Test's own handler would print a fatal message to the test log;
        // the default one writes it to stderr, where the parent reads it.
        qInstallMessageHandler(nullptr);
        call();
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray output;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, int(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    DeathResult result;
    result.died = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    result.stderrText = QString::fromUtf8(output);
    return result;
}

QString assertionText(const QString &expression, const QString &file)
{
    return QStringLiteral("ASSERT: \"%1\" in file %2, line ").arg(expression, file);
}
