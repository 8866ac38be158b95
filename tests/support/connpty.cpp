/*
 * Gives a test a pseudo-terminal pair. The port end, which the transport opens by path, is put in
 * raw mode, and the device end is made non-blocking. write(), read() and unplug() all act on the
 * device end. If openpty fails, both descriptors stay -1, which isOpen() reports.
 */
#include "connpty.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

ConnPty::ConnPty()
{
    char name[256] = {};
    if (::openpty(&device, &port, name, nullptr, nullptr) != 0)
        return;
    path = QString::fromLocal8Bit(name);
    // Raw mode lets the line discipline pass every frame byte, control characters included,
    // unchanged and unechoed.
    termios raw {};
    ::tcgetattr(port, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(port, TCSANOW, &raw);
    ::fcntl(device, F_SETFL, ::fcntl(device, F_GETFL) | O_NONBLOCK);
}

ConnPty::~ConnPty()
{
    if (port >= 0)
        ::close(port);
    if (device >= 0)
        ::close(device);
}

bool ConnPty::isOpen() const
{
    return device >= 0;
}

QString ConnPty::portPath() const
{
    return path;
}

void ConnPty::write(const QByteArray &bytes)
{
    const ssize_t written = ::write(device, bytes.constData(), size_t(bytes.size()));
    Q_ASSERT(written == bytes.size());
}

void ConnPty::unplug()
{
    if (device >= 0)
        ::close(device);
    // -1 makes isOpen() false and keeps the destructor from closing the descriptor a second time.
    device = -1;
}

QByteArray ConnPty::read(int count, int timeoutMs)
{
    QByteArray bytes;
    const QDeadlineTimer deadline(timeoutMs);
    // Each round pumps events so the transport under test can write while the test waits. The two
    // 10 ms limits keep the deadline checked often.
    while (bytes.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd readable {device, POLLIN, 0};
        // A timeout or poll error just starts another round until the deadline.
        if (::poll(&readable, 1, 10) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(device, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, int(n));
    }
    return bytes;
}
