/*
 * A handler writes one byte per caught signal into a non-blocking pipe. A QSocketNotifier on the
 * read end calls drain() in the event loop, and drain() emits interrupted() once per byte. The
 * destructor restores default handling before it closes the pipe.
 */
#include "signalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};


extern "C" void onSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read, so it is put
    // back.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds an unhandled interrupt; losing this one is fine.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(bool hangUp, QObject *parent)
    : QObject(parent), watched{SIGINT, SIGTERM}
{
    if (hangUp)
        watched << SIGHUP;
    // If the pipe cannot be made, no handler is installed, and the signals keep their default
    // action.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalWatcher::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : qAsConst(watched))
        sigaction(signal, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    for (int signal : qAsConst(watched))
        std::signal(signal, SIG_DFL);
    delete notifier;
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void SignalWatcher::drain()
{
    char bytes[16];
    int count = 0;
    ssize_t got = 0;
    // The read end is non-blocking, so the loop stops at an empty pipe instead of waiting; two
    // signals before the loop ran give two interrupted().
    while ((got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
        count += int(got);
    for (int i = 0; i < count; ++i)
        emit interrupted();
}
