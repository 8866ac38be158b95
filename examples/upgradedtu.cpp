// Upgrades a DTU's firmware over a serial port, with a progress line, and
// tells the outcome by its exit status.
//
//   upgradedtu /dev/ttyUSB0 112233 firmware.bin
//
// Exit status: 0 upgraded, 1 the DTU stopped answering, 2 cancelled,
// 64 wrong arguments, 66 firmware file not readable, 69 port not opened.

#include <parklink/parklink.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: upgradedtu SERIAL_PORT DTU_ID FIRMWARE_FILE\n");
        return 64;
    }

    QFile file(args.at(3));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        std::fprintf(stderr, "cannot read firmware from %s\n", qUtf8Printable(args.at(3)));
        return 66;
    }
    // The image cut into the packets the DTU takes one by one.
    const QList<QByteArray> packets = UpgradeTask::parseFirmware(&file);

    ZIVAvovada *service = ZIVAvovada::getInstance();
    KTConnectionManager *connection = service->getConnectionManager();
    auto *port = new KTSerialPort;
    port->setPortName(args.at(1));
    port->setBaudRate(57600);
    connection->setConn(port);
    if (!connection->open()) {
        std::fprintf(stderr, "cannot open %s\n", qUtf8Printable(args.at(1)));
        return 69;
    }

    // On a terminal the progress line is redrawn in place; into a file or
    // pipe every step is a line of its own.
    const bool terminal = isatty(STDOUT_FILENO);
    const int total = packets.size();
    QObject::connect(service, &ZIVAvovada::sendMessage, &app, [terminal, total](BaseTask *, const QString &message) {
        // The task's progress message: packet number/frames sent/resends/packets per second.
        const int packet = message.section(QLatin1Char('/'), 0, 0).toInt();
        std::printf("%spacket %d of %d (%d%%)%s", terminal ? "\r" : "", packet, total,
                    total > 0 ? packet * 100 / total : 0, terminal ? "" : "\n");
        std::fflush(stdout);
    });
    QObject::connect(service, &ZIVAvovada::taskFinished, &app, [terminal, connection](BaseTask *task) {
        if (terminal)
            std::printf("\n");
        const int state = task->getState();
        std::printf("%s\n", qUtf8Printable(task->getContent()));
        connection->close();
        QCoreApplication::exit(state == STATE_DONE ? 0 : state == STATE_TIMEOUT ? 1 : 2);
    });

    Device *dtu = service->getDeviceManager()->getDtu(args.at(2).toUpper());
    service->addTask(new UpgradeTask(dtu, packets, false));
    return app.exec();
}
