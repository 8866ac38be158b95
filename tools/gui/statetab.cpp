/*
 * A device tab that asks for the device's running state and shows the decoded answer as read-only
 * text. The Read state button sends a "state" command through request, taskFinished later picks
 * out the matching result, and choosing another device clears the text.
 */
#include "statetab.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "taskresult.h"

StateTab::StateTab(QWidget *parent)
    : DeviceTab(parent), shown(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("stateTab"));
    QPushButton *read = starter(tr("Read state"));
    read->setObjectName(QStringLiteral("readState"));
    setMainButtons(read, nullptr);
    connect(read, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("state"))); });
    shown->setReadOnly(true);
    shown->setPlaceholderText(tr("Read state shows voltage, interfaces, network and more here"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(shown);
}

// Every device kind gets this tab.
bool StateTab::appliesTo(const DeviceRef &) const
{
    return true;
}

void StateTab::taskFinished(const TaskResult &result)
{
    // Both the command and the device id must match, so another command's result, or a state
    // answer for a device selected earlier, leaves the text alone.
    if (result.command == QLatin1String("state") && result.deviceId == device().id)
        shown->setPlainText(result.content.trimmed());
}

QString StateTab::text() const
{
    return shown->toPlainText();
}

void StateTab::deviceChanged()
{
    shown->clear();
}
