#ifndef PARKLINK_GUI_FREQUENCYCHART_H
#define PARKLINK_GUI_FREQUENCYCHART_H

#include <QDateTime>
#include <QTimer>
#include <QVector>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>

// Qt 5 keeps the chart classes in a namespace of their own and Qt 6 in the
// global one; named through this they read the same on both.
namespace QtCharts {
}
using namespace QtCharts;

// The channel occupancy a station found in its last frequency scan: one bar
// per carrier frequency, occupied or free, on a scale in MHz, the
// station's own channels marked, and a tooltip per bar. After a scan is
// ordered it counts down the station's scanning time and says when the
// result can be read.
class FrequencyChart : public QChartView
{
    Q_OBJECT
public:
    explicit FrequencyChart(QWidget *parent = nullptr);

    // One flag per carrier frequency of the station's list, true when
    // occupied; an empty list when the station has made no scan.
    void setOccupancy(const QVector<bool> &occupied);
    // What the bars show: as set, or empty.
    QVector<bool> occupancy() const;
    int occupiedCount() const;
    // The station's radio channels, in kHz.
    void setOwnFrequencies(const QVector<int> &kHz);
    // The text the bar of the channel at `index` shows when pointed at.
    QString barText(int index) const;

    // The station was told to scan; its result is there `waitSeconds` later.
    void scanOrdered(int waitSeconds);
    bool isWaitingForScan() const { return waitOver.isActive(); }

signals:
    // The scan ordered has had its time: the result can be read.
    void scanWaitEnded();

private:
    void redraw();
    void showTitle();
    bool isOwn(int index) const;

    QBarSet *occupiedSet;
    QBarSet *freeSet;
    QBarSet *ownOccupiedSet;
    QBarSet *ownFreeSet;
    QVector<bool> shown;
    QVector<int> own;
    QTimer waitOver;
    QTimer countdown;
    QDateTime resultDue;
};

#endif // PARKLINK_GUI_FREQUENCYCHART_H
