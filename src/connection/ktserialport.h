#ifndef PARKLINK_KTSERIALPORT_H
#define PARKLINK_KTSERIALPORT_H

#include <QByteArray>
#include <QString>

#include "connection/ktabstractconnection.h"
#include "connection/ktframecutter.h"
#include "core/protocol/protocolparser.h"

class QSerialPort;

// A device on a serial port of the PC, by cable or over a radio serial
// link. Any kind of device may be on the line, so received bytes go through
// one parser per device kind. On a wired link the station reports that need
// an answer are answered here, without a task.
class KTSerialPort : public KTAbstractConnection
{
    Q_OBJECT
public:
    KTSerialPort();
    ~KTSerialPort() override;

    // Settings take effect at the next start.
    QString getPortName() const;
    // Also makes the name the key of every signal.
    void setPortName(const QString &name);
    int getBaudRate() const;
    void setBaudRate(int rate);
    int getParity() const;
    void setParity(const int &value);
    int getDataBits() const;
    void setDataBits(const int &bits);
    int getStopBits() const;
    void setStopBits(const int &bits);
    bool getIsWired() const;
    void setIsWired(bool wired);

    void sendData(const QByteArray &data) override;
    bool start() override;
    bool stop() override;
    ConnectionType getType() override;

private slots:
    void getSerialPortData();

private:
    void handleFrames(const QList<FrameStruct> &frames);
    void answerStation(const FrameStruct &frame);

    QString portName = QStringLiteral("COM3");
    int baudRate = 57600;
    int parity = 0;
    int dataBits = 8;
    int stopBits = 1;
    QSerialPort *port = nullptr;
    bool isWired = false;
    // Node, station and DTU frames, grouped in that order.
    KTFrameCutter cutter;
};

#endif // PARKLINK_KTSERIALPORT_H
