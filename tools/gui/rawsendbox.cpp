/*
 * Builds one raw frame from the fields (device kind, ID, function code, hex data and, for a node,
 * a relaying station), and emits its bytes with sendRequested. frame checks each field in turn,
 * builds the frame with FrameFormat::buildFrame and, when a station is given, wraps it with
 * Relay::wrapCommand. Repeat sends again every period, and a failed send unticks Repeat, which
 * stops the timer.
 */
#include "rawsendbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "core/common/helper.h"
#include "core/device/device.h"
#include "core/protocol/frameformat.h"
#include "core/protocol/relay.h"

namespace {

// The pattern accepts an empty text, so digits 0 lets empty data pass.
bool isHex(const QString &text, int digits)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return text.size() == digits && hex.match(text).hasMatch();
}

QLineEdit *hexField(const QString &placeholder, int widthDigits)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    if (widthDigits > 0)
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QString(widthDigits + 4, QLatin1Char('0'))));
    return field;
}

} // namespace

RawSendBox::RawSendBox(QWidget *parent)
    : QWidget(parent),
      kindChoice(new QComboBox),
      id(hexField(tr("ID"), 6)),
      via(hexField(tr("via station"), 10)),
      code(hexField(tr("code"), 4)),
      data(hexField(tr("data in hex, such as 01 00 2C"), 0)),
      repeat(new QCheckBox(tr("Repeat every"))),
      period(new QSpinBox),
      result(new QLabel)
{
    setObjectName(QStringLiteral("rawSendBox"));
    code->setObjectName(QStringLiteral("rawCode"));
    data->setObjectName(QStringLiteral("rawData"));
    result->setObjectName(QStringLiteral("rawResult"));
    // Each item holds its type as int data, which kind() reads back.
    for (DeviceType type : {DEVICE_STATION, DEVICE_NODE, DEVICE_DTU})
        kindChoice->addItem(getDeviceName(type), int(type));
    connect(kindChoice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this]() { via->setEnabled(kind() == DEVICE_NODE); });
    via->setEnabled(false);
    via->setToolTip(tr("For a node reached through a station: the station's ID"));
    code->setToolTip(tr("The function code, one byte in hex"));
    auto *sendButton = new QPushButton(tr("Send"));
    sendButton->setObjectName(QStringLiteral("rawSend"));
    connect(sendButton, &QPushButton::clicked, this, &RawSendBox::send);
    connect(data, &QLineEdit::returnPressed, this, &RawSendBox::send);
    period->setRange(100, 3600 * 1000);
    period->setSingleStep(100);
    period->setValue(1000);
    period->setSuffix(tr(" ms"));
    connect(repeat, &QCheckBox::toggled, this, &RawSendBox::setRepeating);
    connect(&repeater, &QTimer::timeout, this, &RawSendBox::send);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Send:")));
    layout->addWidget(kindChoice);
    layout->addWidget(id);
    layout->addWidget(via);
    layout->addWidget(code);
    layout->addWidget(data, 1);
    layout->addWidget(sendButton);
    layout->addWidget(repeat);
    layout->addWidget(period);
    layout->addWidget(result);
}

void RawSendBox::setDevice(const DeviceRef &device)
{
    // A kind not in the list gives index -1, which leaves no item chosen.
    kindChoice->setCurrentIndex(kindChoice->findData(int(device.kind)));
    id->setText(device.id);
    via->setText(device.via);
}

QByteArray RawSendBox::frame(QString *problem)
{
    const DeviceType type = kind();
    FrameStruct wanted;
    wanted.type = type;
    wanted.id = id->text().trimmed().toUpper();
    const QString codeText = code->text().trimmed();
    const QString dataText = Helper::deleteAllSpace(data->text());
    const QString station = via->isEnabled() ? via->text().trimmed().toUpper() : QString();
    // The checks run in this order and only the first failure is reported.
    if (!isHex(wanted.id, FrameFormat::idDigits(type))) {
        *problem = tr("the ID of a %1 is %2 hex digits").arg(getDeviceName(type)).arg(FrameFormat::idDigits(type));
    } else if (!station.isEmpty() && !isHex(station, FrameFormat::idDigits(DEVICE_STATION))) {
        *problem = tr("the station's ID is %1 hex digits").arg(FrameFormat::idDigits(DEVICE_STATION));
    } else if (!isHex(codeText, 2)) {
        *problem = tr("the code is one byte: two hex digits");
    } else if (dataText.size() % 2 != 0 || !isHex(dataText, dataText.size())) {
        *problem = tr("the data are hex digits in pairs");
    } else {
        // Only two hex digits reach this line, so the code fits in one byte.
        wanted.code = static_cast<unsigned char>(codeText.toUInt(nullptr, 16));
        wanted.data = QByteArray::fromHex(dataText.toLatin1());
        // The code tells the layout a device reads, so it must be one of the device's.
        if (FrameFormat::isShortLayout(wanted.code) != (type == DEVICE_NODE))
            *problem = tr("%1 is not a code for a %2").arg(codeText.toUpper(), getDeviceName(type));
    }
    if (!problem->isEmpty())
        return QByteArray();
    // A relayed frame also carries the relay prefix and a short header, less 2 bytes, within
    // MAX_DATA_SIZE, so the data limit shrinks by that much.
    const int carried = station.isEmpty() ? 0 : Relay::COMMAND_PREFIX_SIZE + FrameFormat::SHORT_HEADER_SIZE - 2;
    if (wanted.data.size() + carried > FrameFormat::MAX_DATA_SIZE) {
        *problem = tr("at most %1 data bytes").arg(FrameFormat::MAX_DATA_SIZE - carried);
        return QByteArray();
    }
    const QByteArray bytes = FrameFormat::buildFrame(wanted, DIRECTION_TO_DEVICE);
    // relaySeq advances only when a relayed frame is built, repeats included, so each gets the
    // next sequence number.
    return station.isEmpty() ? bytes : Relay::wrapCommand(station, relaySeq++, bytes);
}

void RawSendBox::showResult(const QString &text, bool failed)
{
    result->setText(text);
    result->setStyleSheet(failed ? QStringLiteral("color: #b00020") : QString());
    // Unticking Repeat calls setRepeating(false), so a bad field stops repeating instead of
    // failing every period.
    if (failed)
        repeat->setChecked(false);
}

void RawSendBox::send()
{
    QString problem;
    const QByteArray bytes = frame(&problem);
    if (bytes.isEmpty()) {
        showResult(tr("Not sent: %1").arg(problem), true);
        return;
    }
    emit sendRequested(bytes);
}

void RawSendBox::setRepeating(bool on)
{
    if (!on) {
        repeater.stop();
        return;
    }
    // The period is read only at start, so a new period takes effect when Repeat is ticked again.
    // The first send goes out at once; if it fails, the unticking stops the timer just started.
    repeater.start(period->value());
    send();
}

DeviceType RawSendBox::kind() const
{
    return DeviceType(kindChoice->currentData().toInt());
}
