/*
 * Drives real mosquitto programs for gateway tests. Program wraps a QProcess and gathers its
 * merged output. Broker writes its config into a temporary directory and starts mosquitto,
 * treating it as up once its port accepts a connection. Subscriber runs mosquitto_sub and turns
 * each complete output line into a Message. publish runs mosquitto_pub to completion. The wait
 * loops spin the event loop, which lets the readyRead handlers fill output and messages meanwhile.
 */
#include "mqttfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

void Program::start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    // Channels are merged so that error text lands in output as well; Broker::start prints it when
    // the port never opens.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    // Output only grows while an event loop or a waitFor call runs; stop and waitForExit read
    // whatever remains.
    QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
    process.start(program, args);
    process.waitForStarted();
}

int Program::stop()
{
    if (process.state() == QProcess::NotRunning)
        return exitCode();
    process.terminate();
    // SIGTERM comes first, with up to 15 s to end; after that comes SIGKILL, and exitCode then
    // reports -1.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    output += process.readAll();
    return exitCode();
}

int Program::waitForExit(int ms)
{
    // If the program still runs after ms, the result is -2. A program that has already ended
    // returns its code at once.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(ms))
        return -2;
    output += process.readAll();
    return exitCode();
}

int Program::exitCode() const
{
    // A crashed or killed program has CrashExit status and is reported as -1, whatever exitCode
    // holds.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool waitForPort(quint16 port)
{
    // Tries a fresh connection about every 250 ms (a 200 ms connect wait plus a 50 ms pause) until
    // MQTT_WAIT_MS has passed.
    QDeadlineTimer deadline(MQTT_WAIT_MS);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
}

Broker::Broker(quint16 port)
    : port(port)
{
    // Started as root, mosquitto reads its password and ACL files as the
    // user "mosquitto".
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);
    // Starts with an anonymous listener. configure opens the file WriteOnly, which truncates it,
    // so a later call replaces the whole file.
    configure(QStringLiteral("allow_anonymous true\n"));
}

void Broker::configure(const QString &listenerSettings)
{
    QFile conf(dir.filePath(QStringLiteral("mosquitto.conf")));
    conf.open(QIODevice::WriteOnly);
    // per_listener_settings lets the listener lines that follow carry their own access rules.
    // persistence false keeps nothing on disk between broker runs.
    conf.write(QStringLiteral("per_listener_settings true\npersistence false\nlistener %1 127.0.0.1\n%2")
                   .arg(port).arg(listenerSettings).toUtf8());
}

bool Broker::start()
{
    // Resetting the pointer destroys any earlier Program, whose destructor stops that mosquitto
    // first.
    program.reset(new Program);
    program->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (waitForPort(port))
        return true;
    qWarning("mosquitto did not start: %s", program->output.constData());
    return false;
}

QJsonObject Message::json() const
{
    // A payload that is not valid JSON yields an empty object.
    return QJsonDocument::fromJson(payload).object();
}

Subscriber::Subscriber(quint16 port, const QString &filter, const QStringList &login)
{
    // -F "%r %t %p" prints each message as its retain flag, topic and payload on one line, which
    // take splits back apart.
    program.start(QStringLiteral("mosquitto_sub"),
                  QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                              QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-F"), QStringLiteral("%r %t %p"),
                              QStringLiteral("-t"), filter} + login);
    // After the program's own handler, which collects the output.
    QObject::connect(&program.process, &QProcess::readyRead, [this] { take(); });
}

QList<Message> Subscriber::on(const QString &topic) const
{
    QList<Message> found;
    for (const Message &message : messages) {
        if (message.topic == topic)
            found << message;
    }
    return found;
}

std::optional<Message> Subscriber::waitFor(const QString &topic, const std::function<bool(const Message &)> &test) const
{
    QDeadlineTimer deadline(MQTT_WAIT_MS);
    // The do-while checks at least once. qWait runs the event loop, so take can add newly arrived
    // messages between checks.
    do {
        for (const Message &message : messages) {
            if (message.topic == topic && (!test || test(message)))
                return message;
        }
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

void Subscriber::take()
{
    int end;
    // taken marks how far output has been parsed. A line still missing its newline waits for the
    // next readyRead.
    while ((end = program.output.indexOf('\n', taken)) >= 0) {
        const QByteArray line = program.output.mid(taken, end - taken);
        taken = end + 1;
        const QList<QByteArray> parts = line.split(' ');
        // The payload is everything after the second blank, so blanks inside it survive. For
        // example, "0 a/b x y" gives topic a/b and payload "x y". A line with no blank is skipped.
        if (parts.size() >= 2)
            messages << Message{parts.at(0) == "1", QString::fromUtf8(parts.at(1)), line.mid(parts.at(0).size() + parts.at(1).size() + 2)};
    }
}

void publish(quint16 port, const QString &topic, const QByteArray &payload, bool retain, const QStringList &login)
{
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                     QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), topic};
    // -n sends a zero-length message; for a retained publish this clears the topic's retained
    // message.
    if (payload.isEmpty())
        args << QStringLiteral("-n");
    else
        args << QStringLiteral("-m") << QString::fromUtf8(payload);
    if (retain)
        args << QStringLiteral("-r");
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"), args + login);
    // Blocks for up to QProcess's default 30 s, so the message is out before the caller goes on.
    pub.waitForFinished();
}
