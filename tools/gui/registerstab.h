#ifndef PARKLINK_GUI_REGISTERSTAB_H
#define PARKLINK_GUI_REGISTERSTAB_H

#include "devicetab.h"

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// Any range of the device's registers: read it as hex and decoded, or
// write bytes given in hex.
class RegistersTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit RegistersTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;
    QString pageText() const;

protected:
    void deviceChanged() override;

private:
    QSpinBox *start;
    QSpinBox *length;
    QLineEdit *bytes;
    QPlainTextEdit *page;
};

#endif // PARKLINK_GUI_REGISTERSTAB_H
