#ifndef PARKLINK_GUI_NETWORKTAB_H
#define PARKLINK_GUI_NETWORKTAB_H

#include <QHash>
#include <QJsonObject>
#include <QVector>

#include "devicetab.h"

class FrequencyChart;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// A station's network settings: its APN (the password is typed masked,
// never shown and never logged; Write sends nothing when the form still
// shows what the station holds), its network sleep, and the frequency scan
// with the channel occupancy as a chart.
class NetworkTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit NetworkTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;
    // A station's parameters, read on any tab, tell its radio channels.
    void noteChannels(const QString &stationId, const QJsonObject &parameters);

    FrequencyChart *chart() const { return occupancy; }
    QLineEdit *passwordField() const { return password; }

protected:
    void deviceChanged() override;

private:
    void writeApn();
    void showApn(const QJsonObject &apn);
    // The form's APN as the station words it, to tell a change from none.
    QJsonObject formApn() const;

    QCheckBox *apnEnable;
    QLineEdit *apnName;
    QLineEdit *apnUser;
    QLineEdit *password;
    QLineEdit *substations;
    QLabel *apnNote;
    QJsonObject heldApn;           // what the station said it holds, last read or written
    QSpinBox *sleepMinutes;
    QLabel *sleepLeft;
    QLabel *scanNote;
    FrequencyChart *occupancy;
    QHash<QString, QVector<int>> ownChannels;   // kHz, by station
};

#endif // PARKLINK_GUI_NETWORKTAB_H
