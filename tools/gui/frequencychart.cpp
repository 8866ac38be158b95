#include "frequencychart.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include "core/common/options.h"

using namespace QtCharts;

FrequencyChart::FrequencyChart(QWidget *parent)
    : QChartView(parent),
      occupiedSet(new QBarSet(tr("Occupied"))),
      freeSet(new QBarSet(tr("Free")))
{
    setObjectName(QStringLiteral("frequencyChart"));
    occupiedSet->setColor(QColor(0xd0, 0x3a, 0x2f));
    freeSet->setColor(QColor(0x8f, 0xc9, 0x8f));
    auto *series = new QStackedBarSeries;
    series->append(occupiedSet);
    series->append(freeSet);
    series->setBarWidth(0.8);

    auto *chart = new QChart;
    chart->addSeries(series);
    auto *channels = new QBarCategoryAxis;
    for (const QString &frequency : FREQUENCIES)
        channels->append(QString::number(frequency.toInt() / 1000.0, 'f', 1));
    channels->setLabelsAngle(-90);
    QFont small = channels->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    channels->setLabelsFont(small);
    channels->setTitleText(tr("Carrier frequency, MHz"));
    auto *level = new QValueAxis;
    level->setRange(0, 1);
    level->setLabelsVisible(false);
    level->setGridLineVisible(false);
    level->setTickCount(2);
    chart->addAxis(channels, Qt::AlignBottom);
    chart->addAxis(level, Qt::AlignLeft);
    series->attachAxis(channels);
    series->attachAxis(level);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(160);
    setOccupancy({});
}

void FrequencyChart::setOccupancy(const QVector<bool> &occupied)
{
    occupiedSet->remove(0, occupiedSet->count());
    freeSet->remove(0, freeSet->count());
    if (occupied.isEmpty()) {
        chart()->setTitle(tr("No frequency scan result yet: start a scan, then read the result"));
        return;
    }
    for (int i = 0; i < FREQUENCIES.size(); ++i) {
        const bool taken = occupied.value(i);
        occupiedSet->append(taken ? 1 : 0);
        freeSet->append(taken ? 0 : 1);
    }
    chart()->setTitle(tr("Channel occupancy: %1 of %2 channels occupied").arg(occupiedCount()).arg(FREQUENCIES.size()));
}

int FrequencyChart::occupiedCount() const
{
    int count = 0;
    for (int i = 0; i < occupiedSet->count(); ++i)
        count += occupiedSet->at(i) > 0 ? 1 : 0;
    return count;
}
