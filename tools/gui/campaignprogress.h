#ifndef PARKLINK_GUI_CAMPAIGNPROGRESS_H
#define PARKLINK_GUI_CAMPAIGNPROGRESS_H

#include <QList>
#include <QString>
#include <QWidget>

#include "campaignstore.h"
#include "wavecounts.h"

class QLabel;
class QTableWidget;

// One campaign's progress: its state, each wave's devices done, failed,
// running and pending with a bar, and each device's state, attempts and
// why it failed.
class CampaignProgress : public QWidget
{
    Q_OBJECT
public:
    explicit CampaignProgress(QWidget *parent = nullptr);

    void showCampaign(const CampaignRecord &campaign, const QList<CampaignDevice> &devices);
    void clear();

    // A campaign or device state as the window names it.
    static QString stateTitle(const QString &state);

    QLabel *stateLabel() const { return status; }
    QTableWidget *waveTable() const { return waves; }
    QTableWidget *deviceTable() const { return deviceList; }

private:
    void showWaves(const QList<WaveCounts> &counts);
    void showDevices(const QList<CampaignDevice> &devices);
    void fitWaves();

    QLabel *status;
    QTableWidget *waves;
    QTableWidget *deviceList;
};

#endif // PARKLINK_GUI_CAMPAIGNPROGRESS_H
