/*
 * Shows a device's parameter block as decoded text beside a form of its writable fields, one
 * widget per field, chosen by the field's kind. A finished read fills both, and readValues keeps
 * each field's text as read. Write compares every field with that text, checks each changed one
 * with checkFieldValue and sends name=value pairs only if none is refused. When a write finishes,
 * commandFinished asks for a read, and that read refills the form. buildForm rebuilds the widgets
 * only when the device kind changes; otherwise it just blanks them.
 */
#include "parameterstab.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "bitfieldedit.h"
#include "fieldmark.h"
#include "fields.h"
#include "taskresult.h"
#include "core/task/basetask.h"

namespace {

// Some option lists carry their number already ("1-静态停车"), others
// only a label ("18230") or nothing but the number.
QString choiceText(int value, const QString &label)
{
    // For example, value 3 with label "3" stays "3", and value 2 with label "Off" becomes "2 -
    // Off".
    const QString number = QString::number(value);
    if (label == number || label.startsWith(number + QLatin1Char('-')))
        return label;
    return QStringLiteral("%1 - %2").arg(number, label);
}

} // namespace

ParametersTab::ParametersTab(QWidget *parent)
    : DeviceTab(parent), form(nullptr), formHolder(new QWidget), decoded(new QPlainTextEdit), note(new QLabel)
{
    setObjectName(QStringLiteral("parametersTab"));
    QPushButton *read = starter(tr("Read"));
    read->setObjectName(QStringLiteral("readParameters"));
    QPushButton *writeButton = starter(tr("Write changes"));
    writeButton->setObjectName(QStringLiteral("writeParameters"));
    setMainButtons(read, writeButton);
    connect(read, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("read"))); });
    connect(writeButton, &QPushButton::clicked, this, &ParametersTab::write);
    note->setObjectName(QStringLiteral("parametersNote"));
    note->setWordWrap(true);
    decoded->setReadOnly(true);
    decoded->setPlaceholderText(tr("Read shows the decoded parameter block here"));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("nodeLostMinutes  255.255.255.255____")));
    scroll->setWidget(formHolder);
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(writeButton);
    buttons->addStretch();
    leftLayout->addLayout(buttons);
    leftLayout->addWidget(scroll, 1);
    leftLayout->addWidget(note);

    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(decoded);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // Equal sizes here only set the ratio: the two panes start half and half.
    split->setSizes({1, 1});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
}

bool ParametersTab::appliesTo(const DeviceRef &) const
{
    return true;
}

void ParametersTab::taskFinished(const TaskResult &result)
{
    // A result without fields leaves the form alone, so a task that returns only text clears
    // nothing.
    if (result.state != STATE_DONE || result.deviceId != device().id || result.fields.isEmpty())
        return;
    // Only a read replaces the decoded text; other tasks with fields still refill the form.
    if (result.command == QLatin1String("read") || result.taskName == QLatin1String("ReadTask"))
        decoded->setPlainText(result.content.trimmed());
    fill(result.fields);
}

void ParametersTab::commandFinished(const CommandRequest &finished, TaskOutcome outcome, const QString &)
{
    // A successful write is read back so the form and the text show what the device now holds.
    if (finished.command == QLatin1String("write") && outcome == TaskOutcome::Done)
        request(command(QStringLiteral("read")));
}

QWidget *ParametersTab::field(const QString &name) const
{
    return fields.value(name);
}

void ParametersTab::setFieldText(const QString &name, const QString &text)
{
    QWidget *widget = fields.value(name);
    // A combo box takes the item whose data equals the text; an empty text selects the blank first
    // item.
    if (auto *bits = qobject_cast<BitFieldEdit *>(widget))
        bits->setValue(text);
    else if (auto *box = qobject_cast<QComboBox *>(widget))
        box->setCurrentIndex(box->findData(text));
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
}

QString ParametersTab::fieldText(const QString &name) const
{
    // A name with no field gives an empty string.
    QWidget *widget = fields.value(name);
    if (auto *bits = qobject_cast<BitFieldEdit *>(widget))
        return bits->value();
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentData().toString();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text().trimmed();
    return QString();
}

QString ParametersTab::decodedText() const
{
    return decoded->toPlainText();
}

void ParametersTab::deviceChanged()
{
    decoded->clear();
    // With readValues empty, Write reports "Read first" rather than comparing against a stale
    // read.
    readValues.clear();
    buildForm();
    note->setText(tr("Read first: Write sends the fields you change after reading."));
}

void ParametersTab::buildForm()
{
    // The same kind keeps its widgets: only their marks and values are cleared. fields.key
    // searches the hash, which is fine for one pass.
    if (formKind == device().kind && form != nullptr) {
        for (QWidget *widget : qAsConst(fields)) {
            clearMark(widget);
            setFieldText(fields.key(widget), QString());
        }
        return;
    }
    // Deleting the holder's children also removes its old layout; a widget takes only one layout,
    // so the new QFormLayout needs this.
    qDeleteAll(formHolder->children());
    fields.clear();
    formKind = device().kind;
    form = new QFormLayout(formHolder);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const WritableField &info : writableFields(formKind)) {
        QWidget *widget = input(info);
        widget->setObjectName(info.name);
        nameInput(info.name, widget);
        widget->setWhatsThis(info.help);
        // The label is translated in the "WritableField" context, where its source text is marked.
        auto *label = new QLabel(QCoreApplication::translate("WritableField", info.label.toUtf8().constData()));
        label->setToolTip(QStringLiteral("%1=%2: %3").arg(info.name, info.form, info.help));
        label->setBuddy(widget);
        form->addRow(label, widget);
        fields.insert(info.name, widget);
    }
}

// A list for a field that selects from one, named switches for a bit field,
// a line for the rest.
QWidget *ParametersTab::input(const WritableField &info)
{
    if (!info.bits.isEmpty()) {
        auto *bits = new BitFieldEdit(info.bits);
        connect(bits, &BitFieldEdit::edited, this, [this, bits]() { fieldEdited(bits); });
        return bits;
    }
    if (!info.choices.isEmpty()) {
        auto *box = new QComboBox;
        // The blank first item, with empty data, stands for a field that has not been read.
        box->addItem(QString(), QString());
        // The list stops at the last choice there is. With min 0, max 255 and three choices, only
        // values 0 to 2 are offered.
        const qint64 last = qMin<qint64>(info.max, info.choices.size() - 1);
        for (qint64 value = info.min; value <= last; ++value)
            box->addItem(choiceText(int(value), info.choices.at(int(value))), QString::number(value));
        // activated fires only on a user's choice, not on setCurrentIndex, so fill never counts as
        // an edit; textEdited below does the same for lines.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box]() { fieldEdited(box); });
        return box;
    }
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(info.form);
    connect(edit, &QLineEdit::textEdited, this, [this, edit]() { fieldEdited(edit); });
    return edit;
}

// Once the last marked field is corrected, the note that nothing was sent
// no longer applies.
void ParametersTab::fieldEdited(QWidget *widget)
{
    clearMark(widget);
    for (QWidget *field : qAsConst(fields)) {
        if (isMarkedInvalid(field))
            return;
    }
    if (!readValues.isEmpty())
        note->setText(tr("Change a field, then Write changes."));
}

void ParametersTab::fill(const QJsonObject &texts)
{
    // A field the read did not include is held as an empty string.
    readValues.clear();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QString value = texts.value(it.key()).toString();
        readValues.insert(it.key(), value);
        clearMark(it.value());
        setFieldText(it.key(), value);
    }
    note->setText(tr("Change a field, then Write changes."));
}

void ParametersTab::write()
{
    bool valid = true;
    // changedAssignments only ever clears valid, so it has to start true.
    const QStringList assignments = changedAssignments(&valid);
    if (!valid) {
        note->setText(tr("Nothing was sent: correct the marked fields."));
        return;
    }
    if (assignments.isEmpty()) {
        note->setText(readValues.isEmpty() ? tr("Read first, then change a field.") : tr("No field was changed."));
        return;
    }
    note->setText(tr("Writing %1").arg(assignments.join(QStringLiteral(", "))));
    request(command(QStringLiteral("write"), assignments));
}

QStringList ParametersTab::changedAssignments(bool *valid)
{
    QStringList assignments;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QString text = fieldText(it.key());
        // Before any read every held value is empty, so any field typed into counts as changed.
        const QString held = readValues.value(it.key());
        if (text == held)
            continue;
        // An emptied field is no value to write, and keeping the old one
        // without a word would look like a write of nothing.
        if (text.isEmpty()) {
            markInvalid(it.value(), tr("Empty: type a value (it was %1), or Read again").arg(held));
            *valid = false;
            continue;
        }
        // An empty refusal means the value is accepted. The loop goes on after a refusal, so every
        // bad field is marked in one pass.
        const QString refusal = checkFieldValue(device().kind, it.key(), text);
        if (refusal.isEmpty()) {
            clearMark(it.value());
            assignments << it.key() + QLatin1Char('=') + text;
        } else {
            markInvalid(it.value(), refusal);
            *valid = false;
        }
    }
    return assignments;
}
