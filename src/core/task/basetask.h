#ifndef PARKLINK_BASETASK_H
#define PARKLINK_BASETASK_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

#include <parklink/core/protocol/protocolparser.h>
#include <parklink/core/task/tasktimings.h>

class Device;
class KTConnectionManager;
class QTimer;

/// \file
/// The task base class and the task states.

/// Where a task stands; see BaseTask::getState(). States 2 to 5 are final.
enum TaskState {
    STATE_NEW = 0,       ///< Created, init() not yet called.
    STATE_RUNNING = 1,   ///< Command sent or awaited.
    STATE_DONE = 2,      ///< Finished successfully.
    STATE_TIMEOUT = 3,   ///< No valid reply in time; the content is "回应超时".
    STATE_CANCELLED = 4, ///< Cancelled by the host; the content is "操作取消".
    STATE_FAILED = 5     ///< The device asked for what the task cannot give; the content says what.
};

/// One request/response conversation with one device: builds the command,
/// sends and resends it, recognises the reply among all incoming frames and
/// ends in a final state with a result text.
///
/// The host creates a task with `new` for a Device* from DeviceManager and
/// hands it to ZIVAvovada::addTask(), which owns it from then on, runs it
/// and deletes it after ZIVAvovada::taskFinished. A task itself emits no
/// signals: the service reports its start (getInitMsg()), each progress
/// text (getMessage()) and its end (getState(), getContent()).
///
/// Timing: the command goes out at once and again every 2000 ms, five
/// times in all; without a valid reply the task ends in STATE_TIMEOUT
/// after 10 s. A node without a relaying station is served in answer mode:
/// nothing is sent until the node transmits, then each of its frames is
/// answered with the command; the task times out after 999 s without any
/// frame, or 1 s after the fifth and later answers. A node behind a station
/// (setDeployId()) is reached by wrapping the command into a station frame
/// (code 0x68) and unwrapping the node's reply from the station's 0x60
/// frames; once the station acknowledges the relayed command, the task
/// waits for the reply without resending or timing out.
///
/// A subclass chooses the function code and builds the request data in
/// init() and buildData(), and accepts the reply in processFrame().
class BaseTask : public QObject
{
    Q_OBJECT
public:
    /// Constructs a task for `device`, which it uses but does not own.
    explicit BaseTask(Device *device);
    /// Stops the resend timer; deletes neither the device nor sub-tasks.
    ~BaseTask() override;

    /// Called by the task service once at the start: sends the command
    /// (or, in answer mode, waits for the node) and starts the timer.
    /// A subclass sets `funcode` and its range first, then calls this.
    virtual void init();
    /// Called by the task service with each frame that arrives while the
    /// task runs; sets STATE_DONE when processFrame() accepts the reply.
    virtual void process(FrameStruct &frame);
    /// Called by the task service once the state is final: stops the timer
    /// and sets the content of a timed-out or cancelled task.
    virtual void finish();

public slots:
    /// Resend timer: sends the command again or ends the task.
    virtual void sendCmd();

protected:
    /// True when the frame (already matched by device type, ID and
    /// function code) is the awaited reply; decodes it into `content`.
    virtual bool processFrame(FrameStruct &frame) = 0;
    /// Builds `cmd`, the frame (or relay frame) to send, from buildData().
    virtual void buildCmd();
    /// The data of the command frame.
    virtual QByteArray buildData() = 0;

public:
    /// Where the task sends; set by ZIVAvovada::addTask().
    void setConnectionManager(KTConnectionManager *manager);
    /// The 4-character ID of the station that relays to a node; set before
    /// the task is added. Another length is a programming error.
    void setDeployId(const QString &id);
    /// Ends the task as STATE_CANCELLED; the service finishes it in its next turn.
    void cancel();

    /// The state, one of TaskState.
    int getState() const;
    /// Function code of the command and of the awaited reply (0 before init()).
    unsigned char getFuncode() const;
    /// The device the task talks to.
    Device *getDevice() const;
    /// ID of the relaying station, empty for a direct task.
    QString getDeployId() const;
    /// 0 when the command is sent at once, 1 in answer mode.
    int getSendType() const;
    /// The pending progress text, empty when there is none.
    QString getMessage() const;
    /// The result text: what was read or done, "回应超时" or "操作取消".
    QString getContent() const;
    /// Drops the pending progress text once the service has reported it.
    void clearMessage();
    /// The start text for the host, with the relay note
    /// "（通过基站 1234 转发）" when a station relays.
    QString getInitMsg() const;
    /// The longest the task can run, in seconds, for the host's progress
    /// display: 999 for a node, else the resend interval times the sends
    /// (10 with the defaults).
    int getLongestDuration() const;
    /// The sub-task now running, or the task itself.
    BaseTask *getCurrentTask();

    /// Called whenever the task may have moved on outside init() and
    /// process(): a resend went out or ran out, a wait ran out, the task
    /// ended (end(), cancel()). The task service uses it to look at the
    /// task again instead of polling it; a subclass that ends the task from
    /// a timer of its own does so through end().
    void setReportHandler(std::function<void()> handler);

protected:
    /// Function code and register range used for one kind of device.
    struct RegisterCommand {
        DeviceType type;        ///< Kind of device the entry is for.
        unsigned char funcode;  ///< Function code of request and reply.
        unsigned short start;   ///< First register address.
        unsigned short length;  ///< Number of register bytes.
    };
    /// The entry for this task's device; a kind missing from the table is a
    /// programming error.
    RegisterCommand commandFor(std::initializer_list<RegisterCommand> table) const;

    /// Bytes in front of the register bytes of a read or write request.
    static constexpr int REGISTER_HEADER_LENGTH = 5;
    /// Sequence byte, big-endian start and big-endian length: the head of
    /// every register read or write request.
    QByteArray registerHeader(unsigned short start, unsigned short length) const;
    /// The two bytes of a DTU's own short request form (00 01).
    static QByteArray dtuShortRequest();
    /// True when reply data echo the requested start and length.
    static bool echoesRange(const QByteArray &data, unsigned short start, unsigned short length);

    /// Device IDs are hex text; the host may write them in either case.
    static bool sameId(const QString &first, const QString &second);
    /// True when the device is a node.
    bool isNode() const;
    /// True for a node reached through a station (`deployId` set).
    bool isRelayed() const;
    /// What every task does with an incoming frame before matching it: log
    /// it, hand relayed node frames back to process() and take note of the
    /// station's acknowledgement of a relayed command.
    void receiveFrame(FrameStruct &frame);
    /// Answer mode: a frame from the node itself is answered with the
    /// command at once.
    void answerNode(const FrameStruct &frame);
    /// True when the frame comes from this task's device (type and ID).
    bool isFromDevice(const FrameStruct &frame) const;
    /// Done, timed out, cancelled or failed: nothing more is sent.
    bool isFinal() const;

    /// The command is out: resend it every `interval` ms until the sends
    /// are used up.
    void startResending();
    /// Nothing to send until the device speaks; without a frame that the
    /// task takes within `ms`, it times out.
    void awaitDevice(int ms);
    /// Nothing more to send (`maxRetries` becomes 0): `ms` of silence end
    /// the task as done, after `whenSilent` has run. Calling it again
    /// restarts the wait.
    void endAsDoneAfter(int ms, std::function<void()> whenSilent = nullptr);
    /// True while silence would end the task as done.
    bool inFinalWait() const;
    /// Ends the task now in `finalState`, stops its timers and reports it.
    void end(TaskState finalState);

    int state = STATE_NEW;       ///< One of TaskState.
    QList<BaseTask *> taskList;  ///< Sub-tasks, not owned; see getCurrentTask().
    int taskIndex = 0;           ///< Index of the current sub-task in `taskList`.
    KTConnectionManager *connectionManager = nullptr; ///< Where commands go.
    Device *device;              ///< The target device, not owned.
    QByteArray cmd;              ///< The complete frame bytes to send.
    unsigned char funcode = 0;   ///< Function code of command and reply.
    QTimer *timer;               ///< Resend timer, calls sendCmd(); the sends it counts end in time-out.
    int sendCount = 0;           ///< Transmissions so far.
    QString content;             ///< Result text; see getContent().
    QString message;             ///< Pending progress text; see getMessage().
    QString initMsg;             ///< Start text; see getInitMsg().
    int maxRetries = 5;    ///< Sends before time-out; 0 once nothing is left to send (a resend tick then ends the task as done).
    int interval = 2000;   ///< Resend interval in ms (TaskTimings::resendInterval).
    int answerLimit = 5;   ///< Answers after which the 1 s end timer is armed.
    int sendType = 0;      ///< 0 send at once, 1 answer mode.
    unsigned char seq = 0; ///< Sequence byte of the request; in answer mode the node's last one.
    QString deployId;      ///< ID of the relaying station; empty for a direct task.
    TaskTimings timings = TaskTimings::defaults(); ///< Every wait of this task.

private:
    /// Where the conversation stands while the task runs.
    enum class Phase {
        NotStarted,     ///< init() not yet called.
        AwaitingDevice, ///< Nothing sent; waiting for the device to speak first.
        AwaitingReply,  ///< Command sent; resending until the reply comes.
        Relayed,        ///< The relaying station holds the command; no resends.
        FinalWait,      ///< Nothing left to send; silence ends the task as done.
        Ended           ///< A final state is reached.
    };

    void transmit();
    void unwrapRelayed(const FrameStruct &frame);
    void takeRelayAcknowledgement();
    void expireDeadline();
    void report();

    Phase phase = Phase::NotStarted;
    QTimer *deadline;             ///< The wait that ends the task whatever the relay says.
    std::function<void()> whenSilent;
    std::function<void()> reportHandler;
};

#endif // PARKLINK_BASETASK_H
