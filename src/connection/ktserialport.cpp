#include "connection/ktserialport.h"

#include <QLoggingCategory>
#include <QSerialPort>
#include <QThread>

#include "connection/ktframecutter.h"

namespace {
Q_LOGGING_CATEGORY(lcSerialPort, "parklink.connection.ktserialport", QtInfoMsg)
}

// Node, station and DTU frames, grouped in that order.
KTSerialPort::KTSerialPort()
    : KTAbstractConnection({DEVICE_NODE, DEVICE_STATION, DEVICE_DTU}, lcSerialPort())
{
}

KTSerialPort::~KTSerialPort()
{
    delete port;
}

QString KTSerialPort::getPortName() const
{
    return portName;
}

void KTSerialPort::setPortName(const QString &name)
{
    portName = name;
    key = name;
}

int KTSerialPort::getBaudRate() const
{
    return baudRate;
}

void KTSerialPort::setBaudRate(int rate)
{
    baudRate = rate;
}

int KTSerialPort::getParity() const
{
    return parity;
}

void KTSerialPort::setParity(const int &value)
{
    parity = value;
}

int KTSerialPort::getDataBits() const
{
    return dataBits;
}

void KTSerialPort::setDataBits(const int &bits)
{
    dataBits = bits;
}

int KTSerialPort::getStopBits() const
{
    return stopBits;
}

void KTSerialPort::setStopBits(const int &bits)
{
    stopBits = bits;
}

bool KTSerialPort::getIsWired() const
{
    return isWired;
}

void KTSerialPort::setIsWired(bool wired)
{
    isWired = wired;
}

ConnectionType KTSerialPort::getType()
{
    return CONNECTION_SERIAL;
}

bool KTSerialPort::start()
{
    qCDebug(lcSerialPort).noquote() << QStringLiteral("serialport run") << QThread::currentThread();
    // A second start must not leave the first port open and unowned.
    stop();
    port = new QSerialPort;
    port->setPortName(portName);
    port->setBaudRate(baudRate);
    port->setParity(static_cast<QSerialPort::Parity>(parity));
    port->setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
    port->setStopBits(static_cast<QSerialPort::StopBits>(stopBits));
    port->setFlowControl(QSerialPort::NoFlowControl);
    setQuietGap(KTFrameCutter::serialQuietGap(baudRate, dataBits, parity, stopBits));
    if (!port->open(QIODevice::ReadWrite)) {
        stop();
        return false;
    }
    connect(port, &QSerialPort::readyRead, this, &KTSerialPort::getSerialPortData);
    connect(port, &QSerialPort::errorOccurred, this, &KTSerialPort::onPortError);
    return true;
}

bool KTSerialPort::stop()
{
    releaseLater(port);
    endStreams();
    return true;
}

void KTSerialPort::sendData(const QByteArray &data)
{
    // The port is gone when a receiver of our own signals stopped us while
    // a received block was still being handled, and closed when its device
    // went away.
    if (data.isEmpty() || port == nullptr || !port->isOpen())
        return;
    port->write(data);
    emit sigDataSent(key, data);
}

void KTSerialPort::getSerialPortData()
{
    bytesReceived(key, port->readAll());
}

void KTSerialPort::readPending(const QString &)
{
    if (port != nullptr)
        getSerialPortData();
}

// A device that goes away (unplugged, the far end of the line closed)
// leaves the port signalling for ever, a busy loop; released, it goes quiet
// and takes no more data, like a stopped port.
void KTSerialPort::onPortError(QSerialPort::SerialPortError error)
{
    QString reason;
    if (error == QSerialPort::ResourceError)
        reason = QStringLiteral("串口已断开：%1");
    else if (error == QSerialPort::ReadError || error == QSerialPort::WriteError || error == QSerialPort::UnknownError)
        reason = QStringLiteral("串口出错：%1");
    else
        return;
    reason = reason.arg(port->errorString());
    stop();
    emit sigLinkLost(key, reason);
}
