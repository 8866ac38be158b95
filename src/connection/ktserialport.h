#ifndef PARKLINK_KTSERIALPORT_H
#define PARKLINK_KTSERIALPORT_H

/// \file
/// The serial-port transport.

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/core/protocol/protocolparser.h>

/// A device on a serial port of the PC, by cable or over a radio serial
/// link. Any kind of device may be on the line, so received bytes go through
/// one parser per device kind. On a wired link KTConnectionManager has the
/// station reports that need an answer answered here, without a task.
///
/// Signals: sigGetData for each block read, then sigGetFrame for each frame
/// (node frames first, then station, then DTU frames), each followed on a
/// wired link by the sigDataSent of its automatic answer; sigLinkLost when
/// the device goes away or fails. The key is the port name.
class KTSerialPort : public KTAbstractConnection
{
    Q_OBJECT
public:
    /// Constructs a closed port: COM3, 57600 bit/s, 8 data bits, no parity, 1 stop bit, not wired.
    KTSerialPort();
    /// Closes the port.
    ~KTSerialPort() override;

    /// Settings take effect at the next start. The port name, such as "/dev/ttyUSB0" or "COM3".
    QString getPortName() const;
    /// Sets the port name; also makes it the key of every signal.
    void setPortName(const QString &name);
    /// Line speed in bit/s.
    int getBaudRate() const;
    /// Sets the line speed in bit/s (57600 by default).
    void setBaudRate(int rate);
    /// Parity as a QSerialPort::Parity value: 0 none, 2 even, 3 odd, 4 space, 5 mark.
    int getParity() const;
    /// Sets the parity as a QSerialPort::Parity value.
    void setParity(const int &value);
    /// Data bits, 5 to 8.
    int getDataBits() const;
    /// Sets the data bits, 5 to 8.
    void setDataBits(const int &bits);
    /// Stop bits as a QSerialPort::StopBits value: 1 one, 2 two, 3 one and a half.
    int getStopBits() const;
    /// Sets the stop bits as a QSerialPort::StopBits value.
    void setStopBits(const int &bits);
    /// True when the line is a cable to the device.
    bool getIsWired() const;
    /// On a cable, station registrations, heartbeats and time requests are
    /// answered automatically once KTConnectionManager opens the port.
    void setIsWired(bool wired);

    /// Writes the bytes and emits sigDataSent; an empty block writes nothing and emits nothing.
    void sendData(const QByteArray &data) override;
    /// Opens the port with the settings; false when it cannot be opened.
    bool start() override;
    /// Closes the port.
    bool stop() override;
    /// Always CONNECTION_SERIAL.
    ConnectionType getType() override;

protected:
    void readPending(const QString &from) override;

private slots:
    void getSerialPortData();
    void onPortError(QSerialPort::SerialPortError error);

private:

    QString portName = QStringLiteral("COM3");
    int baudRate = 57600;
    int parity = 0;
    int dataBits = 8;
    int stopBits = 1;
    QSerialPort *port = nullptr;
    bool isWired = false;
};

#endif // PARKLINK_KTSERIALPORT_H
