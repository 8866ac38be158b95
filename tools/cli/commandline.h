#ifndef PARKLINK_CLI_COMMANDLINE_H
#define PARKLINK_CLI_COMMANDLINE_H

#include <QHash>
#include <QString>
#include <QStringList>

// One option as --help shows it.
struct OptionDef {
    QString name;        // "--baud"
    QString shortName;   // "-v", or empty
    QString valueName;   // "N"; empty for a switch
    QString help;
};

// The one connection a run uses.
struct ConnectionChoice {
    enum Kind { Sim, Serial, Tcp, Server, Listen, Udp };
    Kind kind = Sim;
    QString optionName = QStringLiteral("--sim");   // as given, for messages
    bool explicitChoice = false;

    QString portName;       // serial port
    int baudRate = 57600;
    int parity = 0;         // Qt values: 0 none, 2 even, 3 odd, 4 space, 5 mark
    int dataBits = 8;
    int stopBits = 1;       // Qt values: 1 one, 3 one and a half, 2 two
    bool wired = false;
    bool lineOptions = false;

    QString host;           // network peer, or the address to listen on
    quint16 port = 0;
    int waitSeconds = 60;   // --listen: time allowed for a station to dial in
    bool waitGiven = false;
};

// Everything the command line asked for, checked as far as it can be
// without talking to a device.
struct Invocation {
    ConnectionChoice connection;
    bool json = false;
    bool verbose = false;
    bool quiet = false;
    bool help = false;
    QString via;                      // relaying station of a node command
    int idleSeconds = -1;             // --timeout; -1 when not given
    QString command;
    QStringList args;
    QHash<QString, QString> options;  // the command's own options; switches map to ""
};

// The options every command accepts: the connection and the general ones.
QList<OptionDef> connectionOptions();
QList<OptionDef> generalOptions();

// Parses argv (without the program name). Throws UsageError.
Invocation parseCommandLine(const QStringList &arguments);

#endif // PARKLINK_CLI_COMMANDLINE_H
