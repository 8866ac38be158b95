/*
 * Gives a node's radio commands: sleep and wakeup each carry their spin box's seconds as their one
 * argument, and correct-park carries none. appliesTo offers the tab only for nodes.
 */
#include "radiotab.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The range fits in 16 bits; the " s" suffix is display only and value() leaves it out.
QSpinBox *seconds(int value)
{
    auto *box = new QSpinBox;
    box->setRange(0, 65535);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" s"));
    return box;
}

} // namespace

RadioTab::RadioTab(QWidget *parent)
    : DeviceTab(parent), sleepSeconds(seconds(3600)), wakeSeconds(seconds(60))
{
    setObjectName(QStringLiteral("radioTab"));
    QPushButton *sleep = starter(tr("Sleep"));
    QPushButton *wake = starter(tr("Wake up"));
    QPushButton *correct = starter(tr("Correct parking state"));
    connect(sleep, &QPushButton::clicked, this, [this]() {
        // The seconds are read at click time, so a change takes effect on the next click.
        request(command(QStringLiteral("sleep"), {QString::number(sleepSeconds->value())}));
    });
    connect(wake, &QPushButton::clicked, this, [this]() {
        request(command(QStringLiteral("wakeup"), {QString::number(wakeSeconds->value())}));
    });
    connect(correct, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("correct-park"))); });

    auto *radio = new QGroupBox(tr("Radio"));
    auto *form = new QFormLayout(radio);
    auto *sleepRow = new QHBoxLayout;
    sleepRow->addWidget(sleepSeconds);
    sleepRow->addWidget(sleep);
    sleepRow->addStretch();
    auto *wakeRow = new QHBoxLayout;
    wakeRow->addWidget(wakeSeconds);
    wakeRow->addWidget(wake);
    wakeRow->addStretch();
    form->addRow(tr("Radio sleep for"), sleepRow);
    form->addRow(tr("Stay awake for"), wakeRow);

    auto *parking = new QGroupBox(tr("Parking"));
    auto *parkingLayout = new QHBoxLayout(parking);
    auto *explain = new QLabel(tr("Tells the node to take its current reading as the true parking state."));
    explain->setWordWrap(true);
    parkingLayout->addWidget(correct);
    parkingLayout->addWidget(explain, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(radio);
    layout->addWidget(parking);
    layout->addStretch();
}

bool RadioTab::appliesTo(const DeviceRef &device) const
{
    return device.kind == DEVICE_NODE;
}
