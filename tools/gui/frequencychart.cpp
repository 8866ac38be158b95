/*
 * Draws a station's scan result as a stacked bar chart with one category per entry of FREQUENCIES
 * and four bar sets; while a result is shown, exactly one set holds a 1 for each channel, so each
 * bar's colour tells occupied or free and own or not. setOccupancy and setOwnFrequencies store
 * their input and call redraw, which refills all four sets and then sets the title. scanOrdered
 * starts a single-shot wait timer and a one-second countdown that refreshes the title. When the
 * wait ends, the window is alerted and scanWaitEnded is emitted.
 */
#include "frequencychart.h"

#include <QApplication>
#include <QCursor>
#include <QToolTip>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarLegendMarker>
#include <QtCharts/QLegend>
#include <QtCharts/QBarSet>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

#include "core/common/options.h"

namespace {

// The channels lie 500 kHz apart; a bar fills its channel's width.
constexpr double CHANNEL_MHZ = 0.5;
constexpr double SCALE_STEP_MHZ = 2.0;

double megahertz(int index)
{
    // The entry's text is read as kHz and divided into MHz, so "433500" gives 433.5; an index
    // outside the list reads as 0.
    return FREQUENCIES.value(index).toInt() / 1000.0;
}

QBarSet *barSet(const QString &name, const QColor &fill, const QColor &edge)
{
    auto *set = new QBarSet(name);
    set->setColor(fill);
    set->setBorderColor(edge);
    // Own-channel sets have an edge colour that differs from their fill and get a 3-pixel outline,
    // so they stand out among the plain 1-pixel bars.
    set->setPen(QPen(edge, edge == fill ? 1 : 3));
    return set;
}

} // namespace

FrequencyChart::FrequencyChart(QWidget *parent)
    : QChartView(parent),
      occupiedSet(barSet(tr("Occupied"), QColor(0xd0, 0x3a, 0x2f), QColor(0xd0, 0x3a, 0x2f))),
      freeSet(barSet(tr("Free"), QColor(0x8f, 0xc9, 0x8f), QColor(0x8f, 0xc9, 0x8f))),
      ownOccupiedSet(barSet(tr("Own channel, occupied"), QColor(0xd0, 0x3a, 0x2f), QColor(0x1f, 0x3f, 0xbf))),
      ownFreeSet(barSet(tr("Own channel, free"), QColor(0x8f, 0xc9, 0x8f), QColor(0x1f, 0x3f, 0xbf)))
{
    setObjectName(QStringLiteral("frequencyChart"));
    auto *series = new QStackedBarSeries;
    for (QBarSet *set : {occupiedSet, freeSet, ownOccupiedSet, ownFreeSet})
        series->append(set);
    // At 0.8 of a category's width, neighbouring channels keep a gap between them.
    series->setBarWidth(0.8);
    connect(series, &QStackedBarSeries::hovered, this, [this](bool on, int index) {
        if (on)
            QToolTip::showText(QCursor::pos(), barText(index), this);
        else
            QToolTip::hideText();
    });

    // The view's own chart: one set in its place would be released, not deleted.
    QChart *chart = this->chart();
    chart->addSeries(series);
    // The bars sit on one category per channel; the frequencies show on a
    // scale in MHz laid over the same width.
    auto *channels = new QBarCategoryAxis;
    for (const QString &frequency : FREQUENCIES)
        channels->append(frequency);
    // The hidden category axis only places the bars; the value axis below it carries the visible
    // labels.
    channels->setVisible(false);
    auto *scale = new QValueAxis;
    // Widening by half a channel on each side puts each bar's centre over its frequency, for
    // example a first channel at 433.0 starts the scale at 432.75; this holds only while the list
    // rises in CHANNEL_MHZ steps.
    scale->setRange(megahertz(0) - CHANNEL_MHZ / 2, megahertz(FREQUENCIES.size() - 1) + CHANNEL_MHZ / 2);
    scale->setTickType(QValueAxis::TicksDynamic);
    // Rounding the anchor up to a multiple of 2 MHz keeps the ticks on even values: a first
    // channel at 433.0 anchors them at 434.
    scale->setTickAnchor(std::ceil(megahertz(0) / SCALE_STEP_MHZ) * SCALE_STEP_MHZ);
    scale->setTickInterval(SCALE_STEP_MHZ);
    scale->setLabelFormat(QStringLiteral("%.0f"));
    scale->setTitleText(tr("MHz"));
    auto *level = new QValueAxis;
    // Each bar is 0 or 1 high, so a 1 fills the whole height; the labels would carry no number
    // worth showing.
    level->setRange(0, 1);
    level->setLabelsVisible(false);
    level->setGridLineVisible(false);
    level->setTickCount(2);
    chart->addAxis(channels, Qt::AlignBottom);
    chart->addAxis(scale, Qt::AlignBottom);
    chart->addAxis(level, Qt::AlignLeft);
    series->attachAxis(channels);
    // The series is bound to the categories and the level only; the MHz scale merely shares the
    // bottom edge.
    series->attachAxis(level);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(180);

    waitOver.setSingleShot(true);
    connect(&waitOver, &QTimer::timeout, this, [this]() {
        countdown.stop();
        showTitle();
        QApplication::alert(window());
        emit scanWaitEnded();
    });
    countdown.setInterval(1000);
    connect(&countdown, &QTimer::timeout, this, &FrequencyChart::showTitle);
    // Starting empty gives the "No scan result yet" title and hides the own-channel legend
    // entries.
    setOccupancy({});
}

void FrequencyChart::setOccupancy(const QVector<bool> &occupied)
{
    shown = occupied;
    // A result read after the scan's time ends the reminder.
    if (!waitOver.isActive())
        resultDue = QDateTime();
    redraw();
}

QVector<bool> FrequencyChart::occupancy() const
{
    return shown;
}

int FrequencyChart::occupiedCount() const
{
    return int(shown.count(true));
}

void FrequencyChart::setOwnFrequencies(const QVector<int> &kHz)
{
    own = kHz;
    redraw();
}

QString FrequencyChart::barText(int index) const
{
    if (index < 0 || index >= shown.size())
        return QString();
    QString text = tr("%1 MHz: %2").arg(megahertz(index), 0, 'f', 1).arg(shown.at(index) ? tr("occupied") : tr("free"));
    if (isOwn(index))
        text += tr(", a channel of this station");
    return text;
}

void FrequencyChart::scanOrdered(int waitSeconds)
{
    // With 90 seconds the title counts down from 1:30; a negative wait fires at once, and the
    // title clamps what is left to 0.
    resultDue = QDateTime::currentDateTime().addSecs(waitSeconds);
    waitOver.start(qMax(0, waitSeconds) * 1000);
    countdown.start();
    showTitle();
}

void FrequencyChart::redraw()
{
    for (QBarSet *set : {occupiedSet, freeSet, ownOccupiedSet, ownFreeSet})
        set->remove(0, set->count());
    bool anyOwn = false;
    if (!shown.isEmpty()) {
        for (int i = 0; i < FREQUENCIES.size(); ++i) {
            // Channels past the end of a shorter result read as free.
            const bool taken = shown.value(i);
            const bool ours = isOwn(i);
            occupiedSet->append(taken && !ours ? 1 : 0);
            freeSet->append(!taken && !ours ? 1 : 0);
            ownOccupiedSet->append(taken && ours ? 1 : 0);
            ownFreeSet->append(!taken && ours ? 1 : 0);
            anyOwn = anyOwn || ours;
        }
    }
    // The legend names the station's channels only where a bar is one.
    for (QLegendMarker *marker : chart()->legend()->markers()) {
        auto *bar = qobject_cast<QBarLegendMarker *>(marker);
        if (bar != nullptr && (bar->barset() == ownOccupiedSet || bar->barset() == ownFreeSet))
            marker->setVisible(anyOwn);
    }
    showTitle();
}

void FrequencyChart::showTitle()
{
    if (waitOver.isActive()) {
        const qint64 left = qMax<qint64>(0, QDateTime::currentDateTime().secsTo(resultDue));
        chart()->setTitle(tr("Scanning: the result can be read in %1:%2")
                              .arg(left / 60)
                              .arg(left % 60, 2, 10, QLatin1Char('0')));
    } else if (resultDue.isValid()) {
        // This stays until the next setOccupancy, which clears resultDue once the wait is over.
        chart()->setTitle(tr("The scan's time is over: read the result"));
    } else if (shown.isEmpty()) {
        chart()->setTitle(tr("No scan result yet"));
    } else {
        chart()->setTitle(tr("%1 of %2 channels occupied").arg(occupiedCount()).arg(FREQUENCIES.size()));
    }
}

bool FrequencyChart::isOwn(int index) const
{
    // An index outside FREQUENCIES compares 0 against the kHz list.
    return own.contains(FREQUENCIES.value(index).toInt());
}
