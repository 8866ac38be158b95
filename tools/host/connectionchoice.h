#ifndef PARKLINK_HOST_CONNECTIONCHOICE_H
#define PARKLINK_HOST_CONNECTIONCHOICE_H

#include <QList>
#include <QString>

// The one connection a host uses, and its settings.
struct ConnectionChoice {
    enum Kind { Sim, Serial, Tcp, Server, Listen, Udp };

    // The limits of what a person may set.
    static constexpr int MIN_BAUD = 50;
    static constexpr int MAX_BAUD = 4000000;
    static constexpr int MIN_DATA_BITS = 5;
    static constexpr int MAX_DATA_BITS = 8;
    static constexpr int MAX_WAIT_SECONDS = 86400;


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
    int waitSeconds = 60;   // Listen: time allowed for a station to dial in
    bool waitGiven = false;

    // Tcp: the stations' ports given after the first --tcp, each worked
    // over a connection of its own (campaigns only).
    struct Peer {
        QString host;
        quint16 port = 0;
    };
    QList<Peer> moreTcp;

    // One Tcp choice for each --tcp given, the first one first.
    QList<ConnectionChoice> tcpStations() const;

    // Empty when the settings can be used; otherwise what is wrong with
    // them, in one line.
    QString problem() const;
};

#endif // PARKLINK_HOST_CONNECTIONCHOICE_H
