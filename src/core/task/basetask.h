#ifndef PARKLINK_BASETASK_H
#define PARKLINK_BASETASK_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <initializer_list>

#include "core/protocol/protocolparser.h"

class Device;
class KTConnectionManager;
class QTimer;

// Where a task stands; see BaseTask::getState().
enum TaskState {
    STATE_NEW = 0,       // created, init() not yet called
    STATE_RUNNING = 1,   // command sent or awaited
    STATE_DONE = 2,      // finished successfully
    STATE_TIMEOUT = 3,   // no valid reply in time
    STATE_CANCELLED = 4, // cancelled by the host
    STATE_FAILED = 5     // the device asked for what the task cannot give; the result text says what
};

// One request/response conversation with one device: builds the command,
// sends and resends it, recognises the reply among all incoming frames and
// ends in a final state with a result text. A node without a relaying
// station is served in answer mode (the command answers each frame the node
// sends); a node behind a station is reached through station frames.
class BaseTask : public QObject
{
    Q_OBJECT
public:
    explicit BaseTask(Device *device);
    ~BaseTask() override;

    // Called by the task service: once at the start, with each frame that
    // arrives while the task runs, and once the state is final.
    virtual void init();
    virtual void process(FrameStruct &frame);
    virtual void finish();

public slots:
    // Resend timer: sends the command again or ends the task.
    virtual void sendCmd();

protected:
    // True when the frame (already matched by device and code) is the reply.
    virtual bool processFrame(FrameStruct &frame) = 0;
    virtual void buildCmd();
    virtual QByteArray buildData() = 0;

public:
    void setConnectionManager(KTConnectionManager *manager);
    // The 4-character ID of the station that relays to a node.
    void setDeployId(const QString &id);
    void cancel();

    int getState() const;
    unsigned char getFuncode() const;
    Device *getDevice() const;
    QString getDeployId() const;
    int getSendType() const;
    QString getMessage() const;
    QString getContent() const;
    void clearMessage();
    QString getInitMsg() const;
    // Seconds, for the host's progress display.
    int getLongestDuration() const;
    BaseTask *getCurrentTask();

protected:
    // Function code and register range used for one kind of device.
    struct RegisterCommand {
        DeviceType type;
        unsigned char funcode;
        unsigned short start;
        unsigned short length;
    };
    // The entry for this task's device; a kind missing from the table is a
    // programming error.
    RegisterCommand commandFor(std::initializer_list<RegisterCommand> table) const;

    static constexpr int REGISTER_HEADER_LENGTH = 5;
    // Sequence byte, big-endian start and big-endian length: the head of
    // every register read or write request.
    QByteArray registerHeader(unsigned short start, unsigned short length) const;
    // The two bytes of a DTU's own short request form.
    static QByteArray dtuShortRequest();
    // True when reply data echo the requested start and length.
    static bool echoesRange(const QByteArray &data, unsigned short start, unsigned short length);

    // Device IDs are hex text; the host may write them in either case.
    static bool sameId(const QString &first, const QString &second);
    bool isNode() const;
    bool isRelayed() const;
    // What every task does with an incoming frame before matching it: log
    // it, hand relayed node frames back to process() and take note of the
    // station's acknowledgement of a relayed command.
    void receiveFrame(FrameStruct &frame);
    // Answer mode: a frame from the node itself is answered with the
    // command at once.
    void answerNode(const FrameStruct &frame);
    bool isFromDevice(const FrameStruct &frame) const;
    // Done, timed out, cancelled or failed: nothing more is sent.
    bool isFinal() const;

    int state = STATE_NEW;
    QList<BaseTask *> taskList;
    int taskIndex = 0;
    KTConnectionManager *connectionManager = nullptr;
    Device *device;
    QByteArray cmd;
    unsigned char funcode = 0;
    QTimer *timer;
    int sendCount = 0;
    QString content;
    QString message;
    QString initMsg;
    int maxRetries = 5;    // sends before time-out; 0 ends at the next tick
    int interval = 2000;   // resend interval in ms
    int answerLimit = 5;   // answers after which the 1 s end timer is armed
    int sendType = 0;      // 0 send at once, 1 answer mode
    unsigned char seq = 0;
    QString deployId;

private:
    void transmit();
    void unwrapRelayed(const FrameStruct &frame);
};

#endif // PARKLINK_BASETASK_H
