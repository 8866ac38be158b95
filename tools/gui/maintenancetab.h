#ifndef PARKLINK_GUI_MAINTENANCETAB_H
#define PARKLINK_GUI_MAINTENANCETAB_H

#include <functional>

#include "devicetab.h"

class QLineEdit;

// What changes a device for good or cuts it off for a while: restart and
// change of ID, each behind a confirmation.
class MaintenanceTab : public DeviceTab
{
    Q_OBJECT
public:
    // Asks the person to confirm; a test may answer instead of a dialog.
    using Confirm = std::function<bool(QWidget *parent, const QString &question)>;

    explicit MaintenanceTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void setConfirm(const Confirm &ask) { confirm = ask; }
    QLineEdit *newIdField() const { return newId; }

protected:
    void deviceChanged() override;

private:
    void restart();
    void changeId();

    QLineEdit *newId;
    Confirm confirm;
};

#endif // PARKLINK_GUI_MAINTENANCETAB_H
