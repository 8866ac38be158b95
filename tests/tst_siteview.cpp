// The window's Site panel: a site database filled as a survey and a
// campaign fill it, shown, sorted, filtered, its problems marked, and
// followed while another program writes to it.

#include <QtTest>

#include <QDockWidget>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include "campaignprogress.h"
#include "campaignstore.h"
#include "language.h"
#include "mainwindow.h"
#include "offscreensanitizer.h"
#include "sitedatabase.h"
#include "sitetablemodel.h"
#include "siteview.h"

namespace {

// Builds one reading as a survey would record it. Every sighting carries the same app and boot
// versions, so no device stands out on firmware unless a test changes appVersion afterward, as
// problemsAreMarked does.
DeviceSighting sighting(DeviceType kind, const QString &id, const QString &station, double voltage,
                        const QDateTime &time)
{
    DeviceSighting seen;
    seen.kind = kind;
    seen.id = id;
    seen.station = station;
    seen.appVersion = QStringLiteral("010300");
    seen.bootVersion = QStringLiteral("010000");
    seen.voltage = voltage;
    seen.time = time;
    return seen;
}

// What the table shows in a column, top to bottom, as sorted and filtered.
QStringList column(const QTableView *table, int column)
{
    // Reads through table->model(), the model the view actually shows, rather than the
    // SiteTableModel underneath, so the list follows the current sort and filter.
    QStringList texts;
    const QAbstractItemModel *shown = table->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        texts << shown->index(row, column).data().toString();
    return texts;
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    // A cell with no QTableWidgetItem reads as an empty string. A column that holds only a cell
    // widget, such as the progress bar in the wave table, therefore comes back empty.
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) != nullptr ? table->item(row, column)->text() : QString());
    return texts;
}

// Every campaign node hangs off station 1234, the station that init records.
CampaignDevice campaignNode(const QString &id, int wave)
{
    CampaignDevice device;
    device.kind = QStringLiteral("node");
    device.id = id;
    device.station = QStringLiteral("1234");
    device.wave = wave;
    return device;
}

} // namespace

class TestSiteView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsSortsAndFilters();
    void followsWritesElsewhereKeepingTheSelection();
    void problemsAreMarked();
    void problemsSpeakTheWindowsLanguage();
    void campaignProgressPerWaveAndDevice();
    void unreadableFileKeepsTheSiteShown();
    void openSiteShowsThePanel();

private:
    void startCampaign(const QString &name, const QList<CampaignDevice> &devices, qint64 *id);
    // The site database lives inside the temporary directory, so each test starts from a fresh
    // file and nothing outlives cleanup.
    QString siteFile() const { return scratch->filePath(QStringLiteral("site.sqlite")); }

    // Owns the directory that holds the site file. Resetting it removes the file and everything
    // else inside.
    std::unique_ptr<QTemporaryDir> scratch;
    // Writes as a survey or a campaign in another program would.
    std::unique_ptr<SiteDatabase> writer;
    // Taken once in init and reused by the tests, so later sightings share the same timestamp as
    // the first ones.
    QDateTime now;
};

// A small site: a station with two nodes heard and one only listed, a
// node heard directly and a DTU.
void TestSiteView::init()
{
    // Gives six inventory rows in all: station 1234, nodes 0A1B2C, 0A1B2D and 00BEEF, the DTU, and
    // 0A1B2E, which exists only in the node list. The DTU's NaN voltage is the unknown reading.
    // Node 0A1B2D at 3.05 V is the one meant to be low.
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    writer = std::make_unique<SiteDatabase>();
    QVERIFY2(writer->open(siteFile()), qPrintable(writer->lastError()));
    now = QDateTime::currentDateTimeUtc();
    QVERIFY(writer->recordSighting(sighting(DEVICE_STATION, QStringLiteral("1234"), QString(), 12.1, now)));
    QVERIFY(writer->recordSighting(sighting(DEVICE_NODE, QStringLiteral("0A1B2C"), QStringLiteral("1234"), 3.62, now)));
    QVERIFY(writer->recordSighting(sighting(DEVICE_NODE, QStringLiteral("0A1B2D"), QStringLiteral("1234"), 3.05, now)));
    QVERIFY(writer->recordSighting(sighting(DEVICE_NODE, QStringLiteral("00BEEF"), QString(), 3.40, now)));
    QVERIFY(writer->recordSighting(sighting(DEVICE_DTU, QStringLiteral("D70001"), QString(), qQNaN(), now)));
    QVERIFY(writer->recordNodeList(QStringLiteral("1234"),
                                   {QStringLiteral("0A1B2C"), QStringLiteral("0A1B2D"), QStringLiteral("0A1B2E")},
                                   now));
}

void TestSiteView::cleanup()
{
    // The writer is closed before the directory is removed, so the database file is no longer open
    // when it is deleted.
    writer.reset();
    scratch.reset();
}

void TestSiteView::showsSortsAndFilters()
{
    SiteView view;
    QString error;
    // open reports failure through its return value and writes the reason to error. QVERIFY2
    // prints that reason when the open fails.
    QVERIFY2(view.open(siteFile(), &error), qPrintable(error));
    QTableView *table = view.inventoryTable();
    QCOMPARE(column(table, SiteTableModel::ColumnId),
             QStringList({"1234", "00BEEF", "0A1B2C", "0A1B2D", "0A1B2E", "D70001"}));
    // Volts sort as numbers, the unknown ones below every known one.
    table->sortByColumn(SiteTableModel::ColumnVoltage, Qt::DescendingOrder);
    // Descending by volts gives 12.1 (1234), 3.62 (0A1B2C), 3.40 (00BEEF), 3.05 (0A1B2D). Only
    // these four are checked, because the NaN DTU and the never-heard node both sort below them.
    QCOMPARE(column(table, SiteTableModel::ColumnId).mid(0, 4),
             QStringList({"1234", "0A1B2C", "00BEEF", "0A1B2D"}));
    // A listed node never heard says so, and sorts before the others.
    table->sortByColumn(SiteTableModel::ColumnLastSeen, Qt::AscendingOrder);
    QCOMPARE(column(table, SiteTableModel::ColumnId).constFirst(), QStringLiteral("0A1B2E"));
    QCOMPARE(column(table, SiteTableModel::ColumnLastSeen).constFirst(), SiteTableModel::tr("never"));

    // Any column, any case.
    view.filterBox()->setText(QStringLiteral("0a1b2"));
    QCOMPARE(table->model()->rowCount(), 3);
    // "1234" matches the station's own ID and the station column of its three listed nodes, giving
    // four rows.
    view.filterBox()->setText(QStringLiteral("1234"));
    QCOMPARE(table->model()->rowCount(), 4);   // the station and the nodes behind it
    view.filterBox()->clear();
    QCOMPARE(table->model()->rowCount(), 6);
}

void TestSiteView::followsWritesElsewhereKeepingTheSelection()
{
    SiteView view;
    QString error;
    QVERIFY2(view.open(siteFile(), &error), qPrintable(error));
    QTableView *table = view.inventoryTable();
    // The third row is selected under the default order. Its ID is remembered so the test can
    // check later that the selection stayed on the same device rather than the same row number.
    table->selectRow(2);
    const QString selected = table->currentIndex().siblingAtColumn(SiteTableModel::ColumnId).data().toString();

    // A later reading of a device changes its row in place...
    QVERIFY(writer->recordSighting(sighting(DEVICE_NODE, QStringLiteral("0A1B2D"), QStringLiteral("1234"), 3.58, now)));
    const QLocale locale;
    // The expected text is formatted with the default QLocale and two decimals, which must match
    // how the voltage column formats its values.
    QTRY_VERIFY(column(table, SiteTableModel::ColumnVoltage).contains(locale.toString(3.58, 'f', 2)));
    // After the refresh, the current index must still point at the device chosen earlier, and its
    // row must still be selected.
    QCOMPARE(table->currentIndex().siblingAtColumn(SiteTableModel::ColumnId).data().toString(), selected);
    QVERIFY(table->selectionModel()->isRowSelected(table->currentIndex().row(), QModelIndex()));

    // ...and a device heard for the first time joins the table.
    QVERIFY(writer->recordSighting(sighting(DEVICE_NODE, QStringLiteral("0A1B2F"), QStringLiteral("1234"), 3.5, now)));
    QTRY_VERIFY(column(table, SiteTableModel::ColumnId).contains(QStringLiteral("0A1B2F")));
}

// The same rules as the survey's summary: a low node battery, a listed
// node never heard, a node on other firmware than most; healthy rows
// stay plain.
void TestSiteView::problemsAreMarked()
{
    // Recording 00BEEF again with app 010200 leaves it the only device off the firmware the others
    // share, so it becomes the odd one out.
    DeviceSighting older = sighting(DEVICE_NODE, QStringLiteral("00BEEF"), QString(), 3.40, now);
    older.appVersion = QStringLiteral("010200");
    QVERIFY(writer->recordSighting(older));
    SiteView view;
    QString error;
    QVERIFY2(view.open(siteFile(), &error), qPrintable(error));
    const SiteTableModel *model = view.inventory();
    QHash<QString, QString> problems;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex problemCell = model->index(row, SiteTableModel::ColumnProblems);
        const QString id = model->index(row, SiteTableModel::ColumnId).data().toString();
        problems.insert(id, problemCell.data().toString());
        // A row is marked with a background colour exactly when its problem text is non-empty.
        // Healthy rows carry no background role at all.
        const bool marked = model->index(row, SiteTableModel::ColumnId).data(Qt::BackgroundRole).isValid();
        QCOMPARE(marked, !problemCell.data().toString().isEmpty());
    }
    QVERIFY2(problems.value(QStringLiteral("0A1B2D")).contains(QLatin1String("low voltage")),
             qPrintable(problems.value(QStringLiteral("0A1B2D"))));
    QVERIFY2(problems.value(QStringLiteral("0A1B2E")).contains(QLatin1String("never heard")),
             qPrintable(problems.value(QStringLiteral("0A1B2E"))));
    QVERIFY2(problems.value(QStringLiteral("00BEEF")).contains(QLatin1String("010200")),
             qPrintable(problems.value(QStringLiteral("00BEEF"))));
    for (const char *healthy : {"1234", "0A1B2C", "D70001"})
        QVERIFY2(problems.value(QLatin1String(healthy)).isEmpty(), healthy);

    // Sorting by problems brings the troubled devices together.
    QTableView *table = view.inventoryTable();
    // Three devices have problems: 0A1B2D, 0A1B2E and 00BEEF. Sorted descending, they fill rows 0
    // to 2, and row 3 is the first plain one.
    table->sortByColumn(SiteTableModel::ColumnProblems, Qt::DescendingOrder);
    QVERIFY(!column(table, SiteTableModel::ColumnProblems).at(2).isEmpty());
    QVERIFY(column(table, SiteTableModel::ColumnProblems).at(3).isEmpty());
}

// The problems are the window's words, in the language it speaks.
void TestSiteView::problemsSpeakTheWindowsLanguage()
{
    // On every exit from this test, including an early return from a failed QVERIFY, every
    // QTranslator under the application is removed and deleted. This keeps the Chinese translation
    // from leaking into later tests.
    const auto englishAgain = qScopeGuard([] {
        for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    QVERIFY(Language::installFor(QStringLiteral("zh_CN")));
    SiteView view;
    QString error;
    QVERIFY2(view.open(siteFile(), &error), qPrintable(error));
    const SiteTableModel *model = view.inventory();
    QString problems;
    for (int row = 0; row < model->rowCount(); ++row)
        problems += model->index(row, SiteTableModel::ColumnProblems).data().toString() + QLatin1Char('\n');
    // The low-voltage text embeds the reading, 3.05 V. The never-heard text embeds station 1234,
    // whose node list names 0A1B2E.
    QVERIFY2(problems.contains(QStringLiteral("电压低：3.05 V")), qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("从未收到，在基站 1234 的节点列表中")), qPrintable(problems));
}

void TestSiteView::startCampaign(const QString &name, const QList<CampaignDevice> &devices, qint64 *id)
{
    // The store shares the writer's connection, so the campaign is written the way another program
    // would write it.
    CampaignStore store(writer->connection());
    CampaignRecord record;
    record.name = name;
    record.action = QJsonObject{{QStringLiteral("type"), QStringLiteral("restart")}};
    record.firstWave = 2;
    record.maxFailures = 1;
    // create fills in record.id, which markRunning and the caller's id then use.
    QVERIFY2(store.create(&record, devices), qPrintable(store.lastError()));
    QVERIFY(store.markRunning(record.id));
    *id = record.id;
}

// A campaign run by another program, followed device by device: each
// wave's counts and bar, each device's state, attempts and reason.
void TestSiteView::campaignProgressPerWaveAndDevice()
{
    qint64 campaign = 0;
    startCampaign(QStringLiteral("spring restart"),
                  {campaignNode(QStringLiteral("0A1B2C"), 1), campaignNode(QStringLiteral("0A1B2D"), 1),
                   campaignNode(QStringLiteral("0A1B2E"), 2), campaignNode(QStringLiteral("00BEEF"), 2),
                   campaignNode(QStringLiteral("0A1B2F"), 2)},
                  &campaign);
    CampaignStore store(writer->connection());
    // Devices are read back from the store so that each one carries the identity that
    // deviceStarted and deviceEnded expect.
    QList<CampaignDevice> devices = store.devices(campaign);
    CampaignDevice done = devices.at(0);
    QVERIFY(store.deviceStarted(campaign, done));
    done.state = QStringLiteral("done");
    QVERIFY(store.deviceEnded(campaign, done));
    CampaignDevice failed = devices.at(1);
    // Starting the same device twice counts two attempts. The device table later shows this as 2.
    QVERIFY(store.deviceStarted(campaign, failed));
    QVERIFY(store.deviceStarted(campaign, failed));
    failed.state = QStringLiteral("failed");
    failed.reason = QStringLiteral("no answer from node 0A1B2D");
    QVERIFY(store.deviceEnded(campaign, failed));
    // The first wave-2 device is left running, so wave 2 has one running device and two pending.
    QVERIFY(store.deviceStarted(campaign, devices.at(2)));

    SiteView view;
    QString error;
    QVERIFY2(view.open(siteFile(), &error), qPrintable(error));
    CampaignProgress *progress = view.campaignProgress();
    QCOMPARE(view.campaignList()->count(), 1);
    QVERIFY(progress->stateLabel()->text().contains(QLatin1String("spring restart")));
    QTableWidget *waves = progress->waveTable();
    QCOMPARE(waves->rowCount(), 2);
    // Wave, done, failed, running, pending.
    QCOMPARE(rowTexts(waves, 0).mid(0, 5), QStringList({"1", "1", "1", "0", "0"}));
    QCOMPARE(rowTexts(waves, 1).mid(0, 5), QStringList({"2", "0", "0", "1", "2"}));
    auto *firstBar = qobject_cast<QProgressBar *>(waves->cellWidget(0, 5));
    auto *secondBar = qobject_cast<QProgressBar *>(waves->cellWidget(1, 5));
    QVERIFY(firstBar != nullptr && secondBar != nullptr);
    // The bar appears to count ended devices: done and failed together fill wave 1's bar. Wave 2
    // has three devices and none ended yet, so its bar is at 0 of 3.
    QCOMPARE(firstBar->value(), firstBar->maximum());
    QCOMPARE(secondBar->maximum(), 3);
    QCOMPARE(secondBar->value(), 0);
    const QStringList failedRow = rowTexts(progress->deviceTable(), 1);
    QCOMPARE(failedRow.at(1), QStringLiteral("0A1B2D"));
    // Column 5 of the device table holds the attempt count. The last column holds the reason given
    // when the device ended.
    QCOMPARE(failedRow.at(5), QStringLiteral("2"));
    QCOMPARE(failedRow.constLast(), failed.reason);

    // The running one ends; a second campaign created meanwhile joins the
    // list without taking the selection.
    CampaignDevice running = devices.at(2);
    running.state = QStringLiteral("done");
    QVERIFY(store.deviceEnded(campaign, running));
    qint64 second = 0;
    startCampaign(QStringLiteral("autumn restart"), {campaignNode(QStringLiteral("0A1B2C"), 1)}, &second);
    // The second campaign reaches the list through the same refresh that follows outside writes.
    QTRY_COMPARE(view.campaignList()->count(), 2);
    QTRY_COMPARE(rowTexts(waves, 1).mid(0, 5), QStringList({"2", "1", "0", "0", "2"}));
    // secondBar is the pointer read earlier, so the refresh must update the existing bar widgets
    // in place rather than replace them. Ending the running device raises that bar from 0 to 1.
    QCOMPARE(secondBar->value(), 1);
    // The label still names the first campaign, which shows that the new list entry did not take
    // the selection.
    QVERIFY(progress->stateLabel()->text().contains(QLatin1String("spring restart")));
}

void TestSiteView::unreadableFileKeepsTheSiteShown()
{
    SiteView view;
    QString error;
    QVERIFY(view.open(siteFile(), &error));
    const QString notASite = scratch->filePath(QStringLiteral("notes.sqlite"));
    QFile notes(notASite);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // Two hundred text lines: a file that is not an SQLite site database.
    notes.write(QByteArray("nodes to visit on Monday\n").repeated(200));
    notes.close();

    // A failed open must leave the view on the file it already had, keep its six rows, and not
    // change the rejected file.
    QVERIFY(!view.open(notASite, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(view.fileName(), siteFile());
    QCOMPARE(view.inventory()->rowCount(), 6);
    // The notes are left as they were.
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("nodes to visit on Monday\n").repeated(200));
}

void TestSiteView::openSiteShowsThePanel()
{
    MainWindow window;
    // The panel is found by its object name, siteDock. It stays hidden after show until a site is
    // opened.
    auto *dock = window.findChild<QDockWidget *>(QStringLiteral("siteDock"));
    QVERIFY(dock != nullptr);
    window.show();
    QVERIFY(dock->isHidden());
    QVERIFY(window.openSite(siteFile()));
    QVERIFY(dock->isVisible());
    QCOMPARE(window.siteView()->inventory()->rowCount(), 6);
}

// QTEST_MAIN is used because SiteView and MainWindow are widgets and need a GUI application.
QTEST_MAIN(TestSiteView)
#include "tst_siteview.moc"
