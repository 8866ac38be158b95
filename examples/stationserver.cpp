// A TCP server that stations dial into. The transport answers their
// registrations, heartbeats and time requests by itself; this program
// prints one line per frame that comes or goes.
//
//   stationserver 0.0.0.0 18000          serve until Ctrl-C
//   stationserver 127.0.0.1 18000 10     stop after 10 frames from stations
//
// Exit status: 0 done, 64 wrong arguments, 69 cannot listen.

#include <parklink/parklink.h>

#include <QCoreApplication>
#include <QTime>

#include <cstdio>

namespace {

void printLine(const QString &arrow, const QString &key, const QString &text)
{
    std::printf("%s %s %s %s\n", qUtf8Printable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))),
                qUtf8Printable(arrow), qUtf8Printable(key), qUtf8Printable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool portOk = false;
    const int port = args.value(2).toInt(&portOk);
    const int maxFrames = args.value(3, QStringLiteral("0")).toInt();
    if (args.size() < 3 || args.size() > 4 || !portOk) {
        std::fprintf(stderr, "usage: stationserver ADDRESS PORT [FRAMES]\n");
        return 64;
    }

    KTConnectionManager *connection = ZIVAvovada::getInstance()->getConnectionManager();
    auto *server = new KTTcpServer;
    server->setAddress(args.at(1));
    server->setPort(port);
    connection->setConn(server);
    if (!connection->open()) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", qUtf8Printable(args.at(1)), port);
        return 69;
    }

    // A station object of our own only describes frames; the registry's
    // objects stay as the tasks left them.
    Station describer;
    int received = 0;
    QObject::connect(connection, &KTConnectionManager::sigConnectionCome, &app,
                     [](ConnectionType, const QString &key) { printLine(QStringLiteral("++"), key, QStringLiteral("connected")); });
    QObject::connect(connection, &KTConnectionManager::sigConnectionGone, &app,
                     [](ConnectionType, const QString &key) { printLine(QStringLiteral("--"), key, QStringLiteral("gone")); });
    QObject::connect(connection, &KTConnectionManager::sigFrameCome, &app,
                     [&](ConnectionType, const QString &key, const FrameStruct &frame) {
                         printLine(QStringLiteral("<-"), key, describer.analysisFrame(frame).summary);
                         if (++received == maxFrames) {
                             // Frames that came in the same read must not print after the end.
                             QObject::disconnect(connection, nullptr, &app, nullptr);
                             connection->close();
                             QCoreApplication::quit();
                         }
                     });
    // The transport's own answers, as bytes.
    QObject::connect(connection, &KTConnectionManager::sigDataSent, &app,
                     [](ConnectionType, const QString &key, const QByteArray &bytes) {
                         printLine(QStringLiteral("->"), key, Helper::byteArray2Text(bytes).trimmed());
                     });

    std::printf("listening on %s:%d\n", qUtf8Printable(args.at(1)), port);
    std::fflush(stdout);
    return app.exec();
}
