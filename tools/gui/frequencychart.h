#ifndef PARKLINK_GUI_FREQUENCYCHART_H
#define PARKLINK_GUI_FREQUENCYCHART_H

#include <QVector>
#include <QtCharts/QChartView>

namespace QtCharts {
class QBarSet;
}

// The channel occupancy a station found in its last frequency scan: one bar
// per carrier frequency, occupied or free.
class FrequencyChart : public QtCharts::QChartView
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

private:
    QtCharts::QBarSet *occupiedSet;
    QtCharts::QBarSet *freeSet;
};

#endif // PARKLINK_GUI_FREQUENCYCHART_H
