#ifndef PARKLINK_GUI_RADIOTAB_H
#define PARKLINK_GUI_RADIOTAB_H

#include "devicetab.h"

class QSpinBox;

// A node's radio: put it to sleep, wake it up, and correct its parking
// state.
class RadioTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit RadioTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;

private:
    QSpinBox *sleepSeconds;
    QSpinBox *wakeSeconds;
};

#endif // PARKLINK_GUI_RADIOTAB_H
