/*
 * Runs one command exchange with a device: it builds the command frame, sends it through the
 * connection manager, resends it on a timer, checks incoming frames for the reply and ends in a
 * final state that it reports. A connection manager, a device and a nonzero function code must be
 * set before init(). buildData() supplies the payload, and processFrame() decides whether a
 * matching frame completes the task. A node with no deploy station is handled in answer mode
 * (sendType 1): nothing is sent until the node speaks, and each of its frames is answered. A node
 * with a deploy station gets its commands wrapped in a station relay frame, and the node frames
 * the station forwards are unwrapped and processed like direct ones.
 */
#include "core/task/basetask.h"

#include <QLoggingCategory>
#include <QTimer>

#include "connection/ktconnectionmanager.h"
#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/bytereader.h"
#include "core/protocol/functioncode.h"
#include "core/protocol/relay.h"

namespace {
Q_LOGGING_CATEGORY(lcBaseTask, "parklink.task.basetask", QtInfoMsg)
} // namespace

BaseTask::BaseTask(Device *device)
    : device(device)
    , timer(new QTimer(this))
    , deadline(new QTimer(this))
{
    // The resend timer repeats at this interval, while the deadline fires once and serves the
    // waits that have no resends.
    interval = timings.resendInterval;
    deadline->setSingleShot(true);
    // Each tick is reported after the task has dealt with it.
    connect(timer, &QTimer::timeout, this, &BaseTask::sendCmd);
    // Qt calls slots in the order they were connected, so report() sees the state that sendCmd()
    // left.
    connect(timer, &QTimer::timeout, this, &BaseTask::report);
    connect(deadline, &QTimer::timeout, this, &BaseTask::expireDeadline);
}

BaseTask::~BaseTask() = default;

void BaseTask::init()
{
    Q_ASSERT(connectionManager != nullptr);
    Q_ASSERT(device != nullptr);
    Q_ASSERT(funcode != 0);
    // Answer mode sends nothing yet and waits answerModeWait ms for the node; otherwise the first
    // send goes out at once and the timer repeats it.
    if (isNode() && deployId.isEmpty()) {
        sendType = 1;
        awaitDevice(timings.answerModeWait);
    } else {
        sendType = 0;
        buildCmd();
        sendCmd();
        startResending();
    }
    state = STATE_RUNNING;
}

void BaseTask::process(FrameStruct &frame)
{
    receiveFrame(frame);
    // receiveFrame() runs first because it may unwrap a forwarded frame and call process() again
    // for each node frame inside it.
    if (isFromDevice(frame) && frame.code == funcode && processFrame(frame)) {
        end(STATE_DONE);
        return;
    }
    answerNode(frame);
}

void BaseTask::finish()
{
    timer->stop();
    deadline->stop();
    if (state == STATE_CANCELLED)
        content = QStringLiteral("操作取消");
    else if (state == STATE_TIMEOUT)
        content = QStringLiteral("回应超时");
}

void BaseTask::sendCmd()
{
    // A tick that was already queued when the task ended must neither send
    // nor overwrite the final state.
    if (isFinal())
        return;
    // maxRetries is 0 after endAsDoneAfter(), so a queued tick then ends the task as done rather
    // than sending.
    if (maxRetries == 0) {
        end(STATE_DONE);
        return;
    }
    // With sendCount starting at zero and maxRetries 3, init sends once, two ticks resend, and the
    // third tick ends the task as a timeout.
    if (state == STATE_RUNNING && (sendType == 1 || sendCount >= maxRetries)) {
        end(STATE_TIMEOUT);
        return;
    }
    if (sendCount > 0)
        qCDebug(lcBaseTask).noquote() << QStringLiteral("超时，第 %1 次重发").arg(sendCount);
    transmit();
}

void BaseTask::buildCmd()
{
    FrameStruct request;
    request.type = device->getType();
    request.id = device->id;
    request.code = funcode;
    request.data = buildData();
    cmd = ProtocolParser::buildFrame(request);
    // A relayed node command goes inside a station frame addressed to the deploy station, under
    // the same sequence byte.
    if (isRelayed())
        cmd = Relay::wrapCommand(deployId, seq, cmd);
}

void BaseTask::setConnectionManager(KTConnectionManager *manager)
{
    connectionManager = manager;
}

void BaseTask::setDeployId(const QString &id)
{
    deployId = id;
    // A station ID is 4 hex digits.
    Q_ASSERT(deployId.length() == 4);
}

void BaseTask::cancel()
{
    end(STATE_CANCELLED);
}

int BaseTask::getState() const
{
    return state;
}

unsigned char BaseTask::getFuncode() const
{
    return funcode;
}

Device *BaseTask::getDevice() const
{
    return device;
}

QString BaseTask::getDeployId() const
{
    return deployId;
}

int BaseTask::getSendType() const
{
    return sendType;
}

QString BaseTask::getMessage() const
{
    return message;
}

QString BaseTask::getContent() const
{
    return content;
}

void BaseTask::clearMessage()
{
    message.clear();
}

QString BaseTask::getInitMsg() const
{
    if (deployId.isEmpty())
        return initMsg;
    return initMsg + QStringLiteral("（通过基站 %1 转发）").arg(deployId);
}

int BaseTask::getLongestDuration() const
{
    // A relayed or answered node can take longer than any resend cycle, so a fixed bound is given;
    // otherwise it is interval ms times retries, in seconds (3000 × 3 / 1000 = 9).
    if (isNode())
        return 999;
    return interval * maxRetries / 1000;
}

BaseTask *BaseTask::getCurrentTask()
{
    // Falls back to the task itself when taskIndex points outside taskList.
    if (taskIndex >= 0 && taskIndex < taskList.size())
        return taskList.at(taskIndex);
    return this;
}

void BaseTask::setReportHandler(std::function<void()> handler)
{
    reportHandler = std::move(handler);
}

BaseTask::RegisterCommand BaseTask::commandFor(std::initializer_list<RegisterCommand> table) const
{
    Q_ASSERT(device != nullptr);
    const DeviceType type = device->getType();
    for (const RegisterCommand &command : table) {
        if (command.type == type)
            return command;
    }
    // With no entry for the device's type, debug builds stop here; other builds get a command with
    // every other field zero.
    Q_ASSERT(false);
    return RegisterCommand{type, 0, 0, 0};
}

QByteArray BaseTask::registerHeader(unsigned short start, unsigned short length) const
{
    // A sequence byte, then the start and length as 2 bytes each: 5 bytes.
    return QByteArray(1, static_cast<char>(seq)) + Helper::uint2ByteArray(start, 2)
        + Helper::uint2ByteArray(length, 2);
}

QByteArray BaseTask::dtuShortRequest()
{
    return QByteArray::fromHex("0001");
}

bool BaseTask::echoesRange(const QByteArray &data, unsigned short start, unsigned short length)
{
    // The reply must echo the requested start at bytes 1–2 and the length at bytes 3–4.
    return data.length() >= REGISTER_HEADER_LENGTH && ByteReader::wordAt(data, 1) == start
        && ByteReader::wordAt(data, 3) == length;
}

bool BaseTask::sameId(const QString &first, const QString &second)
{
    // IDs are compared case-insensitively because the device's ID text may not be upper-case like
    // the parser's.
    return first.compare(second, Qt::CaseInsensitive) == 0;
}

bool BaseTask::isNode() const
{
    Q_ASSERT(device != nullptr);
    return device->getType() == DEVICE_NODE;
}

bool BaseTask::isRelayed() const
{
    return isNode() && !deployId.isEmpty();
}

bool BaseTask::isFromDevice(const FrameStruct &frame) const
{
    return frame.type == device->getType() && sameId(frame.id, device->id);
}

void BaseTask::receiveFrame(FrameStruct &frame)
{
    qCDebug(lcBaseTask).noquote()
        << QStringLiteral("处理任务帧：%1").arg(Helper::byteArray2Text(frame.frame));
    // Only a relayed task looks at frames from its own deploy station.
    if (!isRelayed() || frame.type != DEVICE_STATION || !sameId(frame.id, deployId))
        return;
    if (frame.code == FunctionCode::STATION_FORWARD) {
        unwrapRelayed(frame);
    } else if (frame.code == FunctionCode::STATION_RELAY) {
        takeRelayAcknowledgement();
    }
}

// The station holds the command until the node wakes up, which may take
// longer than any resend cycle: stop resending and wait for the reply. Only
// the resends stop; a final wait still ends the task.
void BaseTask::takeRelayAcknowledgement()
{
    if (phase == Phase::AwaitingReply) {
        timer->stop();
        phase = Phase::Relayed;
    }
    message = QStringLiteral("基站 %1 收到命令").arg(deployId);
}

void BaseTask::unwrapRelayed(const FrameStruct &frame)
{
    // Each inner frame is copied because process() takes a mutable reference; once one ends the
    // task, the rest are skipped.
    for (FrameStruct inner : Relay::forwardedFrames(frame)) {
        if (state != STATE_RUNNING)
            return;
        process(inner);
    }
}

void BaseTask::answerNode(const FrameStruct &frame)
{
    if (sendType != 1 || !isFromDevice(frame) || frame.data.isEmpty())
        return;
    // The node's first data byte becomes the sequence byte of the rebuilt answer.
    seq = static_cast<unsigned char>(frame.data.at(0));
    buildCmd();
    transmit();
    if (sendCount > 1) {
        message = QStringLiteral("%2未回应，第 %1 次发送命令")
                      .arg(QString::number(sendCount), device->getDesc());
    }
    // After answerLimit answers the task stops answering actively and waits answerModeEnd ms; if
    // no reply completes it first, it times out.
    if (sendCount >= answerLimit)
        awaitDevice(timings.answerModeEnd);
}

void BaseTask::transmit()
{
    connectionManager->sendData(cmd);
    sendCount += 1;
}

bool BaseTask::isFinal() const
{
    return state >= STATE_DONE;
}

void BaseTask::startResending()
{
    phase = Phase::AwaitingReply;
    deadline->stop();
    timer->start(interval);
}

void BaseTask::awaitDevice(int ms)
{
    phase = Phase::AwaitingDevice;
    timer->stop();
    deadline->start(ms);
}

void BaseTask::endAsDoneAfter(int ms, std::function<void()> note)
{
    // maxRetries is set to 0 so that a tick already queued ends the task as done; when the
    // deadline expires, the note runs first.
    phase = Phase::FinalWait;
    maxRetries = 0;
    whenSilent = std::move(note);
    timer->stop();
    deadline->start(ms);
}

bool BaseTask::inFinalWait() const
{
    return phase == Phase::FinalWait && !isFinal();
}

void BaseTask::end(TaskState finalState)
{
    state = finalState;
    phase = Phase::Ended;
    timer->stop();
    deadline->stop();
    // Reports at once, because stopped timers will not tick again.
    report();
}

void BaseTask::expireDeadline()
{
    if (isFinal())
        return;
    // Every deadline except the final wait ends the task as a timeout.
    if (phase != Phase::FinalWait) {
        end(STATE_TIMEOUT);
        return;
    }
    if (whenSilent)
        whenSilent();
    end(STATE_DONE);
}

void BaseTask::report()
{
    if (reportHandler)
        reportHandler();
}
