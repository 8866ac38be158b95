// Reads a station's parameters over a serial port and prints them: the
// library's decoded text, then a few of the values it stored in the
// station object.
//
//   readstation /dev/ttyUSB0 1234
//
// Exit status: 0 read, 1 no answer, 64 wrong arguments, 69 port not opened.

#include <parklink/parklink.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: readstation SERIAL_PORT STATION_ID\n");
        return 64;
    }

    // The task service runs one task at a time over one connection.
    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *connection = service->getConnectionManager();

    auto *port = new KTSerialPort; // the connection manager releases it on close
    port->setPortName(args.at(1));
    port->setBaudRate(57600);
    connection->setConn(port);
    if (!connection->open()) {
        std::fprintf(stderr, "cannot open %s\n", qUtf8Printable(args.at(1)));
        return 69;
    }

    // Device objects live as long as the process; a read fills them in.
    auto *station = static_cast<Station *>(service->getDeviceManager()->getStation(args.at(2).toUpper()));

    QObject::connect(service, &ZIVAvovada::taskFinished, &app, [station, connection](BaseTask *task) {
        const bool read = task->getState() == STATE_DONE;
        if (read) {
            std::printf("%s\n", qUtf8Printable(task->getContent()));
            std::printf("server %s:%d, heartbeat every %d s, radio channels at %d and %d kHz\n",
                        qUtf8Printable(station->serverIp), station->serverPort, station->heartbeat,
                        station->frequency0, station->frequency1);
        } else {
            std::fprintf(stderr, "%s\n", qUtf8Printable(task->getContent()));
        }
        connection->close();
        QCoreApplication::exit(read ? 0 : 1);
    });

    // The service takes the task over and deletes it when it has ended.
    service->addTask(new ReadTask(station));
    return app.exec();
}
