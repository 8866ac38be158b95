#ifndef PARKLINK_SIM_SIMDEVICE_H
#define PARKLINK_SIM_SIMDEVICE_H

#include <QByteArray>
#include <initializer_list>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/protocol/protocolparser.h"
#include "simconfig.h"

class QRandomGenerator;
class SimDevice;
class SimLink;
class SimStation;
class SimUpgrade;
struct HostFrame;

// What a simulated device needs from the simulator around it.
class SimBus
{
public:
    virtual ~SimBus() = default;
    virtual const SimConfig &config() const = 0;
    // Sends a device's frame on `via`, or on every link that reaches the
    // device when `via` is null.
    virtual void transmit(SimDevice *from, const QByteArray &frame, SimLink *via) = 0;
    virtual QList<SimLink *> linksReaching(const SimDevice *device) const = 0;
    virtual void log(int level, const QString &text) = 0;
    virtual void problem(const QString &text) = 0;
    virtual QRandomGenerator &random() = 0;
};

int simImageSize(DeviceType type);

// Default register contents: hex bytes (blanks allowed) from an address on.
struct RegisterPreset {
    int address;
    const char *hex;
};

QByteArray presetImage(DeviceType type, std::initializer_list<RegisterPreset> presets);
// Bytes of the serial number in the parameter block.
int simSerialLength(DeviceType type);

struct RegisterRange {
    int start;
    int length;
    bool contains(int from, int count) const { return from >= start && from + count <= start + length; }
    bool meets(int from, int count) const { return from < start + length && start < from + count; }
};

// A device with a byte-addressed register image that answers the host's
// reads and writes. Kinds add their own codes and side effects.
class SimDevice : public QObject
{
    Q_OBJECT
public:
    SimDevice(SimBus *bus, const SimDeviceConfig &config, QByteArray defaults);

    DeviceType type() const { return kind; }
    // The current ID, as the register image holds it: a change of ID takes
    // effect with the write that makes it.
    QString id() const;
    QString name() const;
    QByteArray registers();
    QByteArray firmware() const { return lastFirmware; }
    bool isSilent() const { return silent; }
    // The station a node is reached through, or null.
    SimStation *relay() const { return relayStation; }
    void setRelay(SimStation *station) { relayStation = station; }

    // Starts the device's own activity, once the simulator is wired up.
    virtual void begin();
    // A frame the host sent to a device of this kind; the device takes it
    // when it is addressed to it (or to every device, as an ID scan is).
    virtual void receive(const HostFrame &frame, SimLink *link);

protected:
    // The kind's own codes and windows; true when the frame was taken, else
    // the generic register read and write serve it.
    virtual bool handle(const HostFrame &frame, SimLink *link) = 0;
    // Side effects of a write that has been stored and acknowledged: the
    // restart and upgrade-notice registers that stations and nodes share.
    virtual void written(int start, int length, SimLink *link);
    // Brings live registers (running time) up to date before a read.
    virtual void refresh();
    virtual void restart();

    bool isScan(const HostFrame &frame) const;
    void reply(SimLink *link, unsigned char code, const QByteArray &data);
    virtual void transmit(const QByteArray &frame, SimLink *via);
    void refuse(const QString &what);
    unsigned char nextSeq();
    void setBytes(int address, const QByteArray &bytes);
    void keepFirmware(const QByteArray &image);
    // Firmware packets of a transfer this device drives; false when the
    // frame's code is not that of the transfer in progress.
    bool takeUpgradePacket(const HostFrame &frame);

    SimBus *bus;
    QByteArray image;
    QElapsedTimer uptime;

private:
    void serveRead(const HostFrame &frame, SimLink *link);
    void serveWrite(const HostFrame &frame, SimLink *link);
    void beginUpgrade(SimLink *link);
    void dropUpgrade();
    void upgraded(unsigned char code, const QByteArray &firmwareImage, const QByteArray &version);

    DeviceType kind;
    bool silent;
    SimStation *relayStation = nullptr;
    unsigned char seqCounter = 0;
    QByteArray lastFirmware;
    SimUpgrade *upgrade = nullptr;
    QPointer<SimLink> upgradeLink;
};

#endif // PARKLINK_SIM_SIMDEVICE_H
