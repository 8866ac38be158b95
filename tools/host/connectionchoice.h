#ifndef PARKLINK_HOST_CONNECTIONCHOICE_H
#define PARKLINK_HOST_CONNECTIONCHOICE_H

#include <QString>

// The one connection a host uses, and its settings.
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
    int waitSeconds = 60;   // Listen: time allowed for a station to dial in
    bool waitGiven = false;
};

#endif // PARKLINK_HOST_CONNECTIONCHOICE_H
