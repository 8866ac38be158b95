/*
 * The base of the tabs for the selected device: it holds that device, builds commands addressed to
 * it and passes them on through runRequested. Subclasses register their command buttons with
 * starter and their inputs with nameInput; setBusy disables those buttons while a command runs and
 * hands the focus back afterwards. deviceChanged and the finish hooks are left for subclasses.
 */
#include "devicetab.h"

#include <QApplication>
#include <QPushButton>

#include "argcheck.h"
#include "fieldmark.h"
#include "plan.h"

DeviceTab::DeviceTab(QWidget *parent)
    : QWidget(parent)
{
}

void DeviceTab::setDevice(const DeviceRef &device)
{
    // The same device again does nothing, so deviceChanged runs only on a real change.
    if (device == current)
        return;
    current = device;
    deviceChanged();
}

// A button disabled under the focus hands it on to the next field; it
// takes it back when the command ends, unless the person moved on.
void DeviceTab::setBusy(bool busy)
{
    QWidget *focused = QApplication::focusWidget();
    const bool starterFocused = starters.contains(qobject_cast<QPushButton *>(focused));
    for (QPushButton *button : qAsConst(starters))
        button->setEnabled(!busy);
    if (busy) {
        pressed = starterFocused ? focused : nullptr;
        // Read after disabling, so it holds where Qt moved the focus.
        focusMovedTo = QApplication::focusWidget();
    } else if (pressed != nullptr && QApplication::focusWidget() == focusMovedTo) {
        pressed->setFocus();
    }
}

void DeviceTab::taskFinished(const TaskResult &)
{
}

void DeviceTab::commandFinished(const CommandRequest &, TaskOutcome, const QString &)
{
}

void DeviceTab::refused(const CommandRequest &, const UsageError &problem)
{
    // A name the tab never registered gives nullptr, and nothing is marked.
    if (QWidget *input = fieldFor(problem.field))
        markInvalid(input, problem.text);
}

void DeviceTab::pressRead()
{
    if (mainRead != nullptr && mainRead->isEnabled())
        mainRead->click();
}

void DeviceTab::pressWrite()
{
    if (mainWrite != nullptr && mainWrite->isEnabled())
        mainWrite->click();
}

void DeviceTab::setMainButtons(QPushButton *read, QPushButton *write)
{
    mainRead = read;
    mainWrite = write;
}

QPushButton *DeviceTab::starter(const QString &text)
{
    auto *button = new QPushButton(text);
    starters << button;
    return button;
}

CommandRequest DeviceTab::command(const QString &name, const QStringList &words) const
{
    CommandRequest wanted = deviceCommand(name, current.kind, current.id, words);
    // Only a node gets a relaying station; a via on any other kind is left out.
    if (current.kind == DEVICE_NODE)
        wanted.via = current.via;
    return wanted;
}

void DeviceTab::request(const CommandRequest &wanted)
{
    emit runRequested(wanted);
}

void DeviceTab::deviceChanged()
{
}

void DeviceTab::nameInput(const QString &name, QWidget *input)
{
    inputs.insert(name, input);
}
