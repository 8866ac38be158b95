/*
 * Serves the host through a pseudo-terminal. open() creates the master/slave pair, puts the slave
 * in raw mode, makes the master non-blocking and watches it with socket notifiers. Incoming bytes
 * are read from the master in chunks and passed to received(). Outgoing bytes queue in unwritten,
 * and drain() sends as much as the terminal takes. The write notifier is enabled only while queued
 * bytes remain.
 */
#include "simptylink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "simengine.h"

namespace {

const int READ_CHUNK = 4096;

} // namespace

SimPtyLink::SimPtyLink(SimEngine *engine, bool wired)
    : SimLink(engine, QStringLiteral("pty")), wired(wired)
{
}

// The notifiers are deleted before the descriptor they watch is closed; -1 marks a descriptor that
// was never opened.
SimPtyLink::~SimPtyLink()
{
    delete readNotifier;
    delete writeNotifier;
    if (master >= 0)
        ::close(master);
    if (slave >= 0)
        ::close(slave);
}

bool SimPtyLink::open(QString *error)
{
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Raw mode stops the line discipline from echoing or translating the binary frames.
    termios settings {};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave, TCSANOW, &settings);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // ptsname gives the slave's path, the one the host opens as its serial port.
    slavePath = QString::fromLocal8Bit(::ptsname(master));
    linkName = QStringLiteral("pty %1").arg(slavePath);
    readNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &SimPtyLink::readAvailable);
    writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    // The master is nearly always writable, so the write notifier stays off until drain() leaves
    // bytes behind.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &SimPtyLink::drain);
    return true;
}

void SimPtyLink::readAvailable()
{
    char buffer[READ_CHUNK];
    for (;;) {
        // The non-blocking master returns -1 once empty, which ends the loop, as does 0; errors
        // are not told apart.
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0)
            return;
        received(QByteArray(buffer, int(count)));
    }
}

void SimPtyLink::write(const QByteArray &bytes)
{
    unwritten.append(bytes);
    drain();
}

// A host that does not read fills the terminal's buffer; the rest waits.
void SimPtyLink::drain()
{
    while (!unwritten.isEmpty()) {
        const ssize_t count = ::write(master, unwritten.constData(), size_t(unwritten.size()));
        // On EAGAIN or EINTR the queue is kept for the write notifier; any other error discards
        // everything queued.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            engine->log(1, QStringLiteral("%1 cannot be written: %2")
                               .arg(linkName, QString::fromLocal8Bit(std::strerror(errno))));
            unwritten.clear();
        }
        if (count <= 0)
            break;
        // A partial write removes only the prefix that went out.
        unwritten.remove(0, int(count));
    }
    if (writeNotifier)
        writeNotifier->setEnabled(!unwritten.isEmpty());
}
