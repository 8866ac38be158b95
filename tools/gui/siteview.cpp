/*
 * Shows an open site file as a filterable, sortable device table above a campaign list and the
 * selected campaign's progress. open swaps in a new SiteDatabase only once it has opened, then
 * refreshes and starts a timer that refreshes every 1.5 s. refresh reloads only when SQLite's
 * data_version has changed or a minute has passed, rebuilding the rows with their problems and
 * then the campaign list. The model and the list reuse their rows across reloads, so a steady
 * refresh keeps the selection and the scroll position.
 */
#include "siteview.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

#include "campaignprogress.h"
#include "campaignstore.h"
#include "sitedatabase.h"
#include "siteproblems.h"
#include "sitetablemodel.h"

namespace {

// Often enough to follow a campaign device by device; the check itself
// is one tiny query.
constexpr int POLL_MS = 1500;
// Nodes fall silent without anything written to the file: the problems
// are worked out again at least this often.
constexpr int RECHECK_SECONDS = 60;

} // namespace

SiteView::SiteView(QWidget *parent)
    : QWidget(parent),
      model(new SiteTableModel(this)),
      sorted(new QSortFilterProxyModel(this)),
      title(new QLabel(tr("No site open: File → Open site…"))),
      filter(new QLineEdit),
      table(new QTableView),
      campaigns(new QListWidget),
      progress(new CampaignProgress)
{
    setObjectName(QStringLiteral("siteView"));
    title->setObjectName(QStringLiteral("siteTitle"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The proxy sorts by SortRole, so voltages and times sort as numbers; filter column -1
    // searches every column, ignoring case.
    sorted->setSourceModel(model);
    sorted->setSortRole(SiteTableModel::SortRole);
    sorted->setFilterKeyColumn(-1);
    sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    filter->setObjectName(QStringLiteral("siteFilter"));
    filter->setPlaceholderText(tr("Filter: ID, station, version, problem…"));
    filter->setClearButtonEnabled(true);
    // A fixed string: characters typed are never read as a pattern.
    connect(filter, &QLineEdit::textChanged, sorted, &QSortFilterProxyModel::setFilterFixedString);

    table->setObjectName(QStringLiteral("siteInventory"));
    table->setModel(sorted);
    // Unsorted at first: the file's own order, stations first, then by ID.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    // Rows are the font's height plus 6 pixels.
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    campaigns->setObjectName(QStringLiteral("campaignList"));
    // Picking a campaign shows its devices in the progress pane.
    connect(campaigns, &QListWidget::currentRowChanged, this, &SiteView::showSelectedCampaign);

    auto *top = new QHBoxLayout;
    top->addWidget(title, 1);
    top->addWidget(filter);
    auto *campaignPane = new QSplitter(Qt::Horizontal);
    campaignPane->addWidget(campaigns);
    campaignPane->addWidget(progress);
    campaignPane->setStretchFactor(1, 5);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(table);
    split->addWidget(campaignPane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    poll.setInterval(POLL_MS);
    connect(&poll, &QTimer::timeout, this, &SiteView::refresh);
}

SiteView::~SiteView() = default;

bool SiteView::open(const QString &fileName, QString *error)
{
    // Opened into a temporary, so a file that fails to open leaves the current site and its
    // polling as they were.
    auto opened = std::make_unique<SiteDatabase>();
    if (!opened->open(fileName)) {
        *error = opened->lastError();
        return false;
    }
    database = std::move(opened);
    title->setText(tr("Site: %1").arg(QFileInfo(fileName).fileName()));
    title->setToolTip(QFileInfo(fileName).absoluteFilePath());
    // -1 forces the refresh below to load, even when the new file's data_version equals the old
    // one's.
    shownVersion = -1;
    refresh();
    // start on a running timer restarts it.
    poll.start();
    return true;
}

QString SiteView::fileName() const
{
    return database ? database->fileName() : QString();
}

void SiteView::refresh()
{
    if (!database)
        return;
    const qint64 version = fileVersion();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Skips only when the version is known, unchanged and the load is under 60 s old; a failed
    // query gives -1 and reloads on every poll. Loaded at 10:00:00 and unchanged, the poll at
    // 10:01:00 sees 60 s and reloads to catch nodes gone silent.
    if (version == shownVersion && version >= 0 && loadedAt.secsTo(now) < RECHECK_SECONDS)
        return;
    shownVersion = version;
    // loadedAt is also the moment against which loadDevices judges the problems.
    loadedAt = now;
    loadDevices();
    loadCampaigns();
}

// SQLite's own count of what other connections have written to the file:
// it changes only when there is something new to show.
qint64 SiteView::fileVersion() const
{
    // data_version is counted per connection, so it is read on the view's own connection.
    QSqlQuery query(database->connection());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

void SiteView::loadDevices()
{
    const QList<SiteDevice> devices = database->devices();
    // Problems are judged with default limits at the time of this load.
    const SiteProblems problems(devices, SiteProblems::Limits(), loadedAt);
    QList<SiteTableModel::Row> rows;
    rows.reserve(devices.size());
    for (const SiteDevice &device : devices)
        rows << SiteTableModel::Row{device, problems.of(device)};
    model->setRows(rows);
}

// Newest first, as the store lists them; the campaign looked at stays
// selected when another one is created meanwhile.
void SiteView::loadCampaigns()
{
    const int current = campaigns->currentRow();
    // Remembered by campaign id, not row, because a new campaign shifts the rows down; 0 means
    // nothing was selected.
    const qint64 selected = current >= 0 ? listed.at(current).id : 0;
    listed = CampaignStore(database->connection()).campaigns();
    {
        // Blocked so setting the current row does not show a campaign at each step; one call
        // follows the loop.
        const QSignalBlocker quiet(campaigns);
        // Existing items are reused and any extra ones dropped from the end.
        while (campaigns->count() > listed.size())
            delete campaigns->takeItem(campaigns->count() - 1);
        for (int row = 0; row < listed.size(); ++row) {
            const CampaignRecord &campaign = listed.at(row);
            QListWidgetItem *item = row < campaigns->count() ? campaigns->item(row) : new QListWidgetItem(campaigns);
            item->setText(tr("%1 (%2)").arg(campaign.name, CampaignProgress::stateTitle(campaign.state)));
            // With nothing selected before, the first, newest campaign is picked.
            if (campaign.id == selected || (selected == 0 && row == 0))
                campaigns->setCurrentRow(row);
        }
    }
    // Called even when the selection stayed, so the shown campaign's progress is brought up to
    // date.
    showSelectedCampaign();
}

void SiteView::showSelectedCampaign()
{
    const int current = campaigns->currentRow();
    // An empty list or no selection clears the progress pane.
    if (current < 0 || current >= listed.size()) {
        progress->clear();
        return;
    }
    const CampaignRecord &campaign = listed.at(current);
    progress->showCampaign(campaign, CampaignStore(database->connection()).devices(campaign.id));
}
