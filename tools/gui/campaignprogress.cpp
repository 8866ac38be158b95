/*
 * Shows one campaign in three stacked widgets: a label with its name, state and stop reason, a
 * table of per-wave counts with a progress bar each, and a table of its devices. showCampaign
 * fills all three from a record and its device list. The tables keep their cells and bar widgets
 * across refreshes and change only text. fitWaves sizes the wave table to its rows so that the
 * device table takes the remaining height; clear empties all three.
 */
#include "campaignprogress.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "sitetablemodel.h"

namespace {

// The order matches the headers given to the wave table in the constructor.
enum WaveColumn { WaveNumber, WaveDone, WaveFailed, WaveRunning, WavePending, WaveBar, WaveColumnCount };
// The order matches the device headers and the cells list built in showDevices, which writes
// DeviceColumnCount cells per row.
enum DeviceColumn {
    DeviceKind,
    DeviceId,
    DeviceStation,
    DeviceWave,
    DeviceState,
    DeviceAttempts,
    DeviceBefore,
    DeviceAfter,
    DeviceReason,
    DeviceColumnCount
};

// Rows are the font height plus 6 pixels; fitWaves relies on that default to size the wave table.
// Columns fit their contents and the last one stretches.
QTableWidget *table(const QString &name, const QStringList &headers)
{
    auto *widget = new QTableWidget(0, headers.size());
    widget->setObjectName(name);
    widget->setHorizontalHeaderLabels(headers);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->verticalHeader()->hide();
    widget->verticalHeader()->setDefaultSectionSize(widget->fontMetrics().height() + 6);
    widget->horizontalHeader()->setStretchLastSection(true);
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return widget;
}

// Cells are kept and their text changed, so that a refresh every second or
// two leaves the selection and the scroll position alone.
QTableWidgetItem *setCell(QTableWidget *table, int row, int column, const QString &text)
{
    QTableWidgetItem *item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    // Text is set only when it differs, so unchanged cells are not rewritten.
    if (item->text() != text)
        item->setText(text);
    return item;
}

} // namespace

// The label and tables are made without a parent; the layout below reparents them to this widget.
CampaignProgress::CampaignProgress(QWidget *parent)
    : QWidget(parent),
      status(new QLabel),
      waves(table(QStringLiteral("campaignWaves"),
                  {tr("Wave"), tr("Done"), tr("Failed"), tr("Running"), tr("Pending"), tr("Progress")})),
      deviceList(table(QStringLiteral("campaignDevices"),
                       {tr("Kind"), tr("ID"), tr("Station"), tr("Wave"), tr("State"), tr("Attempts"),
                        tr("Version before"), tr("Version after"), tr("Reason")}))
{
    setObjectName(QStringLiteral("campaignProgress"));
    status->setObjectName(QStringLiteral("campaignState"));
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The bar column takes spare width, and the wave table never scrolls because fitWaves gives it
    // room for every row.
    waves->horizontalHeader()->setSectionResizeMode(WaveBar, QHeaderView::Stretch);
    waves->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(status);
    layout->addWidget(waves);
    layout->addWidget(deviceList, 1);
    fitWaves();
}

void CampaignProgress::showCampaign(const CampaignRecord &campaign, const QList<CampaignDevice> &devices)
{
    QString text = tr("Campaign %1: %2").arg(campaign.name, stateTitle(campaign.state));
    // The stop reason follows the state after a dash, e.g. "Campaign A: stopped – " and then the
    // reason.
    if (!campaign.stopReason.isEmpty())
        text += QStringLiteral(" – ") + campaign.stopReason;
    status->setText(text);
    // The wave counts come from the same device list that the device table shows.
    showWaves(WaveCounts::of(devices));
    showDevices(devices);
}

void CampaignProgress::clear()
{
    status->clear();
    waves->setRowCount(0);
    deviceList->setRowCount(0);
    fitWaves();
}

// QT_TR_NOOP only marks the titles for translation under this class's context; tr translates them
// at lookup.
QString CampaignProgress::stateTitle(const QString &state)
{
    static const struct {
        const char *state;
        const char *title;
    } TITLES[] = {
        {"created", QT_TR_NOOP("created")}, {"running", QT_TR_NOOP("running")}, {"paused", QT_TR_NOOP("paused")},
        {"stopped", QT_TR_NOOP("stopped")}, {"done", QT_TR_NOOP("done")},       {"pending", QT_TR_NOOP("pending")},
        {"failed", QT_TR_NOOP("failed")},
    };
    for (const auto &entry : TITLES) {
        if (state == QLatin1String(entry.state))
            return tr(entry.title);
    }
    // A state with no entry is shown untranslated, as it came.
    return state;
}

void CampaignProgress::showWaves(const QList<WaveCounts> &counts)
{
    // Rows beyond the new count are dropped with their cells and bars; rows that remain keep
    // theirs.
    waves->setRowCount(counts.size());
    for (int row = 0; row < counts.size(); ++row) {
        const WaveCounts &wave = counts.at(row);
        setCell(waves, row, WaveNumber, QString::number(wave.wave));
        setCell(waves, row, WaveDone, QString::number(wave.done));
        setCell(waves, row, WaveFailed, QString::number(wave.failed));
        setCell(waves, row, WaveRunning, QString::number(wave.running));
        setCell(waves, row, WavePending, QString::number(wave.pending));
        auto *bar = qobject_cast<QProgressBar *>(waves->cellWidget(row, WaveBar));
        // A bar is created once per row and then reused.
        if (bar == nullptr) {
            bar = new QProgressBar;
            bar->setFormat(QStringLiteral("%v / %m"));
            waves->setCellWidget(row, WaveBar, bar);
        }
        // A failed device is finished too: the bar shows how much is left.
        bar->setRange(0, wave.total());
        // For example, with total() of 10, 6 done and 1 failed, the bar reads "7 / 10".
        bar->setValue(wave.done + wave.failed);
    }
    fitWaves();
}

// A campaign has a wave or two: the table takes their height, the devices
// the rest.
void CampaignProgress::fitWaves()
{
    // The header, every row at its default height, and both frame edges. With no rows the table
    // still keeps room for one row.
    const int rows = qMax(1, waves->rowCount());
    waves->setFixedHeight(waves->horizontalHeader()->sizeHint().height()
                          + rows * waves->verticalHeader()->defaultSectionSize() + 2 * waves->frameWidth());
}

void CampaignProgress::showDevices(const QList<CampaignDevice> &devices)
{
    deviceList->setRowCount(devices.size());
    for (int row = 0; row < devices.size(); ++row) {
        const CampaignDevice &device = devices.at(row);
        // Must stay in the order of DeviceColumn.
        const QStringList cells{SiteTableModel::kindTitleOf(device.kind),
                                device.id,
                                device.station,
                                QString::number(device.wave),
                                stateTitle(device.state),
                                QString::number(device.attempts),
                                device.versionBefore,
                                device.versionAfter,
                                device.reason};
        // Failed rows get the trouble background with black text. Other rows have both roles
        // reset, because cells are reused and a row that stops failing must lose the colour.
        const bool failed = device.state == QLatin1String("failed");
        for (int column = 0; column < DeviceColumnCount; ++column) {
            QTableWidgetItem *item = setCell(deviceList, row, column, cells.at(column));
            item->setData(Qt::BackgroundRole, failed ? QVariant(SiteTableModel::troubleBackground()) : QVariant());
            item->setData(Qt::ForegroundRole, failed ? QVariant(QColor(Qt::black)) : QVariant());
        }
    }
}
