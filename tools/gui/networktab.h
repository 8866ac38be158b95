#ifndef PARKLINK_GUI_NETWORKTAB_H
#define PARKLINK_GUI_NETWORKTAB_H

#include "devicetab.h"

class FrequencyChart;
class QJsonObject;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// A station's network settings: its APN (the password is typed masked,
// never shown and never logged), its network sleep, and the frequency scan
// with the channel occupancy as a chart.
class NetworkTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit NetworkTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;

    FrequencyChart *chart() const { return occupancy; }
    QLineEdit *passwordField() const { return password; }

protected:
    void deviceChanged() override;

private:
    void writeApn();
    void showApn(const QJsonObject &apn);

    QCheckBox *apnEnable;
    QLineEdit *apnName;
    QLineEdit *apnUser;
    QLineEdit *password;
    QLineEdit *substations;
    QSpinBox *sleepMinutes;
    QLabel *sleepLeft;
    QLabel *scanNote;
    FrequencyChart *occupancy;
};

#endif // PARKLINK_GUI_NETWORKTAB_H
