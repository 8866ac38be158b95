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
    // The bars are too narrow for a label each; the axis title gives the
    // range from the first channel to the last.
    for (const QString &frequency : FREQUENCIES)
        channels->append(frequency);
    channels->setLabelsVisible(false);
    channels->setTitleText(tr("%1 – %2 MHz")
                               .arg(FREQUENCIES.first().toInt() / 1000.0, 0, 'f', 1)
                               .arg(FREQUENCIES.last().toInt() / 1000.0, 0, 'f', 1));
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
        chart()->setTitle(tr("No scan result yet"));
        return;
    }
    for (int i = 0; i < FREQUENCIES.size(); ++i) {
        const bool taken = occupied.value(i);
        occupiedSet->append(taken ? 1 : 0);
        freeSet->append(taken ? 0 : 1);
    }
    chart()->setTitle(tr("%1 of %2 channels occupied").arg(occupiedCount()).arg(FREQUENCIES.size()));
}

QVector<bool> FrequencyChart::occupancy() const
{
    QVector<bool> occupied;
    for (int i = 0; i < occupiedSet->count(); ++i)
        occupied << (occupiedSet->at(i) > 0);
    return occupied;
}

int FrequencyChart::occupiedCount() const
{
    return int(occupancy().count(true));
}
