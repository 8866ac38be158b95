#ifndef PARKLINK_GUI_STATETAB_H
#define PARKLINK_GUI_STATETAB_H

#include "devicetab.h"

class QPlainTextEdit;

// The device's running state, as the library decodes it.
class StateTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit StateTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;
    QString text() const;

protected:
    void deviceChanged() override;

private:
    QPlainTextEdit *shown;
};

#endif // PARKLINK_GUI_STATETAB_H
