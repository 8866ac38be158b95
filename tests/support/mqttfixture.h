#ifndef PARKLINK_TESTS_MQTTFIXTURE_H
#define PARKLINK_TESTS_MQTTFIXTURE_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// The real parts a gateway test runs between: Debian's mosquitto broker on a
// loopback port of its own, programs of the build tree, and mosquitto_sub /
// mosquitto_pub as a back-end would use them. Every process is started here
// and stopped by its process ID.

constexpr int MQTT_WAIT_MS = 20000;

// A program of the test, ended with SIGTERM to its process ID (and killed
// should it linger).
class Program
{
public:
    ~Program() { stop(); }

    void start(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    bool running() const { return process.state() == QProcess::Running; }
    // The exit code, or -1 for a crash or a program that had to be killed.
    int stop();
    // Waits for the program to end by itself: its exit code, or -2 while it
    // still runs.
    int waitForExit(int ms = MQTT_WAIT_MS);
    int exitCode() const;

    QProcess process;
    QByteArray output;
};

// Whether something listens on the loopback port within the test's wait.
bool waitForPort(quint16 port);

// mosquitto on 127.0.0.1 with a configuration of the test's own.
class Broker
{
public:
    explicit Broker(quint16 port);
    // The listener's settings in place of anonymous access (TLS, a password
    // file, an ACL), which may name files made in filePath() first.
    void configure(const QString &listenerSettings);
    QString filePath(const QString &name) const { return dir.filePath(name); }
    bool start();
    void stop() { program.reset(); }

    quint16 port;

private:
    QTemporaryDir dir;
    std::unique_ptr<Program> program;
};

struct Message {
    bool retained;
    QString topic;
    QByteArray payload;
    QJsonObject json() const;
};

// A back-end's view of the broker: every message under the topic filter.
class Subscriber
{
public:
    // `login`: further mosquitto_sub arguments (-u, -P, --cafile).
    explicit Subscriber(quint16 port, const QString &filter = QStringLiteral("parklink/#"), const QStringList &login = {});

    QList<Message> on(const QString &topic) const;
    // Waits for a message on the topic that satisfies `test`.
    std::optional<Message> waitFor(const QString &topic, const std::function<bool(const Message &)> &test = {}) const;

    QList<Message> messages;

private:
    void take();

    Program program;
    int taken = 0;
};

// One message through mosquitto_pub, QoS 1; retained when asked; an empty
// payload deletes a retained message. `login` as for Subscriber.
void publish(quint16 port, const QString &topic, const QByteArray &payload, bool retain = false,
             const QStringList &login = {});

#endif // PARKLINK_TESTS_MQTTFIXTURE_H
