/*
 * Offers a restart and an ID change for every device kind. Each action first asks through confirm,
 * which starts as a Yes/Cancel message box, and sends its command through request only on Yes.
 * deviceChanged empties the ID field and limits it to the selected kind's ID length.
 */
#include "maintenancetab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "argcheck.h"
#include "fieldmark.h"

namespace {

bool askInDialog(QWidget *parent, const QString &question)
{
    // Cancel is the default button, so pressing Enter does not confirm.
    return QMessageBox::question(parent, QObject::tr("Please confirm"), question,
                                 QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Yes;
}

QString deviceWords(const DeviceRef &device)
{
    return QStringLiteral("%1 %2").arg(kindName(device.kind), device.id);
}

} // namespace

MaintenanceTab::MaintenanceTab(QWidget *parent)
    : DeviceTab(parent), newId(new QLineEdit), confirm(askInDialog)
{
    setObjectName(QStringLiteral("maintenanceTab"));
    QPushButton *restartButton = starter(tr("Restart…"));
    QPushButton *changeButton = starter(tr("Change ID…"));
    connect(restartButton, &QPushButton::clicked, this, &MaintenanceTab::restart);
    connect(changeButton, &QPushButton::clicked, this, &MaintenanceTab::changeId);
    // Typing removes the mark left by a rejected ID.
    connect(newId, &QLineEdit::textEdited, this, [this]() { clearMark(newId); });
    nameInput(QStringLiteral("NEWID"), newId);

    auto *restartBox = new QGroupBox(tr("Restart"));
    auto *restartLayout = new QHBoxLayout(restartBox);
    restartLayout->addWidget(restartButton);
    auto *restartNote = new QLabel(tr("The device starts again and is out of reach for a moment."));
    restartNote->setWordWrap(true);
    restartLayout->addWidget(restartNote, 1);

    auto *idBox = new QGroupBox(tr("Change ID"));
    auto *idLayout = new QHBoxLayout(idBox);
    idLayout->addWidget(new QLabel(tr("New ID")));
    idLayout->addWidget(newId);
    idLayout->addWidget(changeButton);
    idLayout->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(restartBox);
    layout->addWidget(idBox);
    layout->addStretch();
}

bool MaintenanceTab::appliesTo(const DeviceRef &) const
{
    return true;
}

void MaintenanceTab::deviceChanged()
{
    // The field is cleared and its mark removed, so an ID typed for one device is never carried
    // over to another.
    newId->clear();
    clearMark(newId);
    newId->setPlaceholderText(tr("%1 hex digits").arg(idLength(device().kind)));
    // The field can't take more characters than an ID of this kind has.
    newId->setMaxLength(idLength(device().kind));
}

void MaintenanceTab::restart()
{
    if (confirm(this, tr("Restart %1?").arg(deviceWords(device()))))
        request(command(QStringLiteral("restart")));
}

void MaintenanceTab::changeId()
{
    QString id;
    try {
        // A malformed ID throws UsageError; its text is shown on the field and nothing is sent.
        id = parseDeviceId(device().kind, newId->text().trimmed(), tr("the new ID"));
    } catch (const UsageError &error) {
        markInvalid(newId, error.text);
        return;
    }
    // The question and the command both use the ID that parseDeviceId returns, not the raw text.
    if (confirm(this, tr("Change the ID of %1 to %2? The device answers only to the new ID afterwards.")
                          .arg(deviceWords(device()), id)))
        request(command(QStringLiteral("change-id"), {id}));
}
