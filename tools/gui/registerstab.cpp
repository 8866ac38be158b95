/*
 * Gives a device tab that reads any range of registers and writes hex bytes at a start address, by
 * sending "regs" and "set-regs" commands through the base class's request. The read's reply comes
 * back through taskFinished, which keeps only "regs" results for the device shown, turns the JSON
 * register list into bytes plus a mask of withheld entries, and fills the read-only page with a
 * hex dump followed by the reply's own text. deviceChanged clears the page and lowers the length
 * limit for a node reached through a station.
 */
#include "registerstab.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "argcheck.h"
#include "fieldmark.h"
#include "hexdump.h"
#include "taskresult.h"

RegistersTab::RegistersTab(QWidget *parent)
    : DeviceTab(parent), start(new QSpinBox), length(new QSpinBox), bytes(new QLineEdit), page(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("registersTab"));
    start->setRange(0, 65535);
    length->setRange(1, 250);
    length->setValue(16);
    bytes->setPlaceholderText(tr("bytes in hex, such as 00 1E"));
    // Editing the bytes drops the invalid mark that a refused write left on the field.
    connect(bytes, &QLineEdit::textEdited, this, [this]() { clearMark(bytes); });
    nameInput(QStringLiteral("START"), start);
    nameInput(QStringLiteral("LEN"), length);
    nameInput(QStringLiteral("HEX"), bytes);
    QPushButton *read = starter(tr("Read"));
    read->setObjectName(QStringLiteral("readRegisters"));
    QPushButton *write = starter(tr("Write bytes"));
    write->setObjectName(QStringLiteral("writeRegisters"));
    setMainButtons(read, write);
    connect(read, &QPushButton::clicked, this, [this]() {
        request(command(QStringLiteral("regs"), {QString::number(start->value()), QString::number(length->value())}));
    });
    connect(write, &QPushButton::clicked, this, [this]() {
        // The hex is parsed here only to refuse a bad or empty field before anything is sent: a
        // UsageError from parseHex, or an empty result, marks the field and returns.
        try {
            if (parseHex({bytes->text()}, tr("the bytes")).isEmpty())
                throw UsageError{tr("give the bytes to write, such as 00 1E")};
        } catch (const UsageError &error) {
            markInvalid(bytes, error.text);
            return;
        }
        // The field's text, not the parsed bytes, is what the command receives as its argument.
        request(command(QStringLiteral("set-regs"), {QString::number(start->value()), bytes->text()}));
    });
    page->setReadOnly(true);
    page->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    page->setPlaceholderText(tr("The register page, in hex and decoded"));

    auto *range = new QFormLayout;
    auto *readRow = new QHBoxLayout;
    readRow->addWidget(new QLabel(tr("Start")));
    readRow->addWidget(start);
    readRow->addWidget(new QLabel(tr("Length")));
    readRow->addWidget(length);
    readRow->addWidget(read);
    readRow->addStretch();
    auto *writeRow = new QHBoxLayout;
    writeRow->addWidget(bytes, 1);
    writeRow->addWidget(write);
    range->addRow(readRow);
    range->addRow(tr("Bytes at start"), writeRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(page);
}

bool RegistersTab::appliesTo(const DeviceRef &device) const
{
    // Every kind but the DTU gets this tab.
    return device.kind != DEVICE_DTU;
}

void RegistersTab::taskFinished(const TaskResult &result)
{
    // Results of other commands, and a late reply for a device no longer selected, are dropped so
    // the page never shows another device's registers.
    if (result.command != QLatin1String("regs") || result.deviceId != device().id)
        return;
    QByteArray bytes;
    QVector<bool> withheld;
    const QJsonArray registers = result.values.value(QLatin1String("registers")).toArray();
    for (const QJsonValue &entry : registers) {
        const QJsonValue value = entry.toObject().value(QLatin1String("value"));
        // A null value, a register withheld, becomes byte 0 through toInt, and its flag in
        // withheld records that, so hexDump gets bytes and mask of equal length; char keeps the
        // low 8 bits.
        bytes.append(char(value.toInt()));
        withheld << value.isNull();
    }
    // The reply's start, not the spin box's current value, is passed as the first address, so
    // changing Start after a read does not shift the page.
    const int first = result.values.value(QLatin1String("start")).toInt();
    page->setPlainText(hexDump(bytes, first, withheld) + QLatin1Char('\n') + result.content.trimmed());
}

QString RegistersTab::pageText() const
{
    return page->toPlainText();
}

void RegistersTab::deviceChanged()
{
    page->clear();
    // A node relayed through a station is limited to 239 bytes instead of 250; setMaximum also
    // pulls a larger current value down to the new limit.
    length->setMaximum(device().kind == DEVICE_NODE && !device().via.isEmpty() ? 239 : 250);
}
