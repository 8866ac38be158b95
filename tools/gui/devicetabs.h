#ifndef PARKLINK_GUI_DEVICETABS_H
#define PARKLINK_GUI_DEVICETABS_H

#include <QList>
#include <QWidget>

#include "commandrequest.h"
#include "deviceref.h"

class DeviceTab;
class FirmwareTab;
class MaintenanceTab;
class NetworkTab;
class NodesTab;
class ParametersTab;
class QLabel;
class QTabWidget;
class RegistersTab;
class StateTab;

// The selected device, in the tabs that apply to its kind.
class DeviceTabs : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceTabs(QWidget *parent = nullptr);

    void setDevice(const DeviceRef &device);
    DeviceRef device() const { return current; }
    void setBusy(bool busy);

    QList<DeviceTab *> tabs() const { return all; }
    QTabWidget *tabWidget() const { return pages; }
    // The tab in front; its page in the tab widget holds it in a scroll area.
    DeviceTab *currentTab() const;
    // Brings a tab to the front; false when it does not apply to the device.
    bool show(DeviceTab *tab);

    ParametersTab *parameters() const { return parametersTab; }
    StateTab *state() const { return stateTab; }
    RegistersTab *registers() const { return registersTab; }
    NodesTab *nodes() const { return nodesTab; }
    FirmwareTab *firmware() const { return firmwareTab; }
    NetworkTab *network() const { return networkTab; }
    MaintenanceTab *maintenance() const { return maintenanceTab; }

signals:
    void runRequested(DeviceTab *origin, const CommandRequest &request);

private:
    void add(DeviceTab *tab, const QString &title);

    QLabel *title;
    QTabWidget *pages;
    QList<DeviceTab *> all;
    ParametersTab *parametersTab;
    StateTab *stateTab;
    RegistersTab *registersTab;
    NodesTab *nodesTab;
    FirmwareTab *firmwareTab;
    NetworkTab *networkTab;
    MaintenanceTab *maintenanceTab;
    DeviceRef current;
};

#endif // PARKLINK_GUI_DEVICETABS_H
