/*
 * Shows the selected device as a title line over a tab widget with one page per DeviceTab, each
 * page wrapped in a scroll area. add() appends each tab to `all` and to the tab widget in the same
 * order, so an index in one names the same tab in the other; currentTab() and show() rely on that.
 * setDevice() hides the tabs that do not apply to the device's kind, hands the device to the
 * others and keeps the front tab where it can. A command any tab asks for comes out as
 * runRequested, with that tab as its origin.
 */
#include "devicetabs.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "firmwaretab.h"
#include "maintenancetab.h"
#include "networktab.h"
#include "nodestab.h"
#include "parameterstab.h"
#include "radiotab.h"
#include "registerstab.h"
#include "statetab.h"
#include "core/device/device.h"

DeviceTabs::DeviceTabs(QWidget *parent)
    : QWidget(parent),
      title(new QLabel),
      pages(new QTabWidget),
      parametersTab(new ParametersTab),
      stateTab(new StateTab),
      registersTab(new RegistersTab),
      nodesTab(new NodesTab),
      firmwareTab(new FirmwareTab),
      networkTab(new NetworkTab),
      maintenanceTab(new MaintenanceTab)
{
    setObjectName(QStringLiteral("deviceTabs"));
    QFont big = title->font();
    // A 10 pt font becomes 12.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    title->setFont(big);
    add(parametersTab, tr("Parameters"));
    add(stateTab, tr("State"));
    add(registersTab, tr("Registers"));
    add(nodesTab, tr("Nodes"));
    add(firmwareTab, tr("Firmware"));
    add(networkTab, tr("Network"));
    // The radio tab is kept only in `all`, with no accessor of its own.
    add(new RadioTab, tr("Radio"));
    add(maintenanceTab, tr("Device"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(title);
    layout->addWidget(pages, 1);
    // Starts with no device, so the tabs are disabled and the title asks for one.
    setDevice({});
}

void DeviceTabs::setDevice(const DeviceRef &device)
{
    // Taken before the tabs change, so the tab in front for the old device can be brought back.
    DeviceTab *shown = currentTab();
    current = device;
    pages->setEnabled(device.isValid());
    if (!device.isValid()) {
        title->setText(tr("Select a device on the left, or scan for one"));
        return;
    }
    QString text = QStringLiteral("%1 %2").arg(getDeviceName(device.kind), device.id);
    if (!device.via.isEmpty())
        text += tr("  (through station %1)").arg(device.via);
    title->setText(text);
    for (int i = 0; i < all.size(); ++i) {
        const bool applies = all.at(i)->appliesTo(device);
        pages->setTabVisible(i, applies);
        if (applies)
            all.at(i)->setDevice(device);
    }
    // The same tab where the new device has it; else its parameters rather
    // than whichever tab happens to follow.
    show(shown != nullptr && shown->appliesTo(device) ? shown : parametersTab);
}

DeviceTab *DeviceTabs::currentTab() const
{
    // With no page in front the index is -1, for which value() returns a null pointer.
    return all.value(pages->currentIndex());
}

void DeviceTabs::setBusy(bool busy)
{
    for (DeviceTab *tab : qAsConst(all))
        tab->setBusy(busy);
}

bool DeviceTabs::show(DeviceTab *tab)
{
    const int index = all.indexOf(tab);
    if (index < 0 || !tab->appliesTo(current))
        return false;
    pages->setCurrentIndex(index);
    return true;
}

void DeviceTabs::add(DeviceTab *tab, const QString &label)
{
    all << tab;
    // On a small screen a tab scrolls rather than set the window's least
    // size.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(tab);
    pages->addTab(scroll, label);
    connect(tab, &DeviceTab::runRequested, this, [this, tab](const CommandRequest &request) {
        emit runRequested(tab, request);
    });
}
