#ifndef PARKLINK_TESTS_CONNPTY_H
#define PARKLINK_TESTS_CONNPTY_H

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair standing in for a serial cable: a transport opens
// `portPath()`, the test plays the device on the other end.
class ConnPty
{
public:
    ConnPty();
    ~ConnPty();
    ConnPty(const ConnPty &) = delete;
    ConnPty &operator=(const ConnPty &) = delete;

    bool isOpen() const;
    QString portPath() const;

    // As the device: bytes towards the transport.
    void write(const QByteArray &bytes);
    // What the transport wrote, gathered until `count` bytes have come or
    // `timeoutMs` has passed; the event loop keeps running meanwhile.
    QByteArray read(int count, int timeoutMs = 5000);
    // As if the cable were pulled: the device end goes away.
    void unplug();

private:
    int device = -1;
    int port = -1;
    QString path;
};

#endif // PARKLINK_TESTS_CONNPTY_H
