/*
 * Drives the main window through a fixed list of steps and saves a PNG of the window after each.
 * begin builds the plan and schedules next; next runs one step's action, then either snaps after a
 * settle delay or, for a step that waits for a command, leaves waiting set so the commandFinished
 * handler snaps and advances once the workbench is idle. A single-shot watchdog restarted by every
 * step, a failed save or an unwritable directory reports through fail with status 1; running past
 * the last step emits 0. One extra picture is taken during the firmware upgrade.
 */
#include "screenshottour.h"

#include <QDockWidget>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QTreeView>

#include "devicepanel.h"
#include "devicetabs.h"
#include "firmwaretab.h"
#include "mainwindow.h"
#include "networktab.h"
#include "nodestab.h"
#include "parameterstab.h"
#include "samplesite.h"
#include "sitetablemodel.h"
#include "siteview.h"
#include "statetab.h"
#include "trafficview.h"
#include "workbench.h"

namespace {

// Time for the traffic of the last command to reach the list and for the
// window to settle before a picture.
constexpr int SETTLE_MS = 400;
// A title bar and a task bar.
constexpr int LAPTOP_FRAME_HEIGHT = 60;
// No step of the tour takes this long against the simulator.
constexpr int STEP_LIMIT_MS = 90000;

// The two devices the tour selects: a station, and a node addressed through that station.
const DeviceRef STATION{DEVICE_STATION, QStringLiteral("1234"), QString()};
const DeviceRef RELAYED_NODE{DEVICE_NODE, QStringLiteral("0A1B2C"), QStringLiteral("1234")};

QPushButton *button(QWidget *parent, const char *name)
{
    // Looks up by object name, so the names below must match the names the tabs give their
    // buttons.
    return parent->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

ScreenshotTour::ScreenshotTour(MainWindow *window, const QString &path, QObject *parent)
    : QObject(parent), window(window), directory(path)
{
    watchdog.setSingleShot(true);
    watchdog.setInterval(STEP_LIMIT_MS);
    connect(&watchdog, &QTimer::timeout, this, [this]() { fail(QStringLiteral("a step took too long")); });
    connect(window->workbench(), &Workbench::commandFinished, this, [this]() {
        // Commands that end while no step is waiting take no picture.
        if (!waiting)
            return;
        // Cleared before the delay, so another commandFinished within the settle time cannot
        // schedule a second picture of the same step.
        waiting = false;
        QTimer::singleShot(SETTLE_MS, this, [this]() {
            // A write is read back by a command of its own: the picture
            // waits for that one too.
            if (this->window->workbench()->isBusy()) {
                // Waiting again: the read-back's own commandFinished retries this same step.
                waiting = true;
                return;
            }
            snap(plan.at(index).picture);
            next();
        });
    });
    connect(window->workbench(), &Workbench::upgradeProgressed, this, [this](const UpgradeProgress &progress) {
        // snappedUpgrade limits this to one picture, at the first report of 40 percent or more;
        // the upgrade step itself has no picture name, so this is its only one.
        if (!snappedUpgrade && progress.percent() >= 40) {
            snappedUpgrade = true;
            snap(QStringLiteral("06-firmware-upgrade"));
        }
    });
}

void ScreenshotTour::begin()
{
    // Creates the output directory, and any missing parents, before the first picture.
    if (!directory.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("cannot create %1").arg(directory.path()));
        return;
    }
    // A fixed size, so the pictures of every run match.
    window->resize(1600, 1000);
    window->arrangeDocks();
    plan = steps();
    // The simulator's pseudo-terminal opens at once; its station is found
    // by the first step.
    QTimer::singleShot(SETTLE_MS, this, &ScreenshotTour::next);
}

void ScreenshotTour::next()
{
    // index starts at -1, so the first call runs step 0.
    if (++index >= plan.size()) {
        watchdog.stop();
        emit finished(0);
        return;
    }
    // Restarted for each step, so the limit applies to one step, not the whole tour.
    watchdog.start();
    const Step &step = plan.at(index);
    // Set before act, so a command the action starts is already awaited when it finishes.
    waiting = step.waitsForCommand;
    step.act();
    if (!step.waitsForCommand) {
        QTimer::singleShot(SETTLE_MS, this, [this]() {
            snap(plan.at(index).picture);
            next();
        });
    }
}

void ScreenshotTour::snap(const QString &picture)
{
    // Steps with no picture only prepare a later one, such as a write or starting a scan.
    if (picture.isEmpty())
        return;
    const QString path = directory.filePath(picture + QStringLiteral(".png"));
    // grab renders the window's contents without its frame; each path written is printed to
    // stdout.
    if (!window->grab().save(path))
        fail(QStringLiteral("cannot write %1").arg(path));
    else
        QTextStream(stdout) << path << '\n';
}

void ScreenshotTour::fail(const QString &why)
{
    QTextStream(stderr) << "screenshots: " << why << '\n';
    emit finished(1);
}

QList<ScreenshotTour::Step> ScreenshotTour::steps()
{
    DevicePanel *panel = window->devicePanel();
    DeviceTabs *tabs = window->deviceTabs();
    // The main steps, then the same views at two laptop sizes.
    return QList<Step>{
        {QStringLiteral("01-scan"), [panel]() { panel->scanButton()->click(); }, true},
        {QStringLiteral("02-station-parameters"),
         [panel, tabs]() {
             panel->select(STATION);
             tabs->show(tabs->parameters());
             button(tabs->parameters(), "readParameters")->click();
         },
         true},
        // A channel inside the scan's range, so that the chart marks it.
        {QString(),
         [tabs]() {
             tabs->parameters()->setFieldText(QStringLiteral("frequency0"), QStringLiteral("433300"));
             button(tabs->parameters(), "writeParameters")->click();
         },
         true},
        {QStringLiteral("03-station-nodes"),
         [tabs]() {
             tabs->show(tabs->nodes());
             button(tabs->nodes(), "readNodes")->click();
         },
         true},
        {QString(), [tabs]() { button(tabs->network(), "startScan")->click(); }, true},
        {QStringLiteral("04-frequency-scan"),
         [tabs]() {
             tabs->show(tabs->network());
             button(tabs->network(), "readScan")->click();
         },
         true},
        {QStringLiteral("05-node-through-station"),
         [panel, tabs]() {
             panel->select(RELAYED_NODE);
             tabs->show(tabs->parameters());
             button(tabs->parameters(), "readParameters")->click();
         },
         true},
        {QString(),
         [this, tabs]() {
             tabs->show(tabs->firmware());
             tabs->firmware()->setFile(firmwareImage());
             button(tabs->firmware(), "startUpgrade")->click();
         },
         true},
        {QStringLiteral("07-traffic"),
         [this]() {
             QTableView *list = window->trafficView()->list();
             // Selects the third row from the end, or row 0 with fewer than three: 10 rows select
             // row 7.
             list->selectRow(qMax(0, list->model()->rowCount() - 3));
         },
         false},
        {QStringLiteral("08-site"), [this]() { showSampleSite(); }, false},
    } + laptopSteps(QSize(1366, 768)) + laptopSteps(QSize(1280, 720));
}

// The window as a laptop screen shows it: the screen less a title bar and
// a task bar.
QList<ScreenshotTour::Step> ScreenshotTour::laptopSteps(const QSize &screen)
{
    // Gives names such as 1366x768-station-parameters.
    const QString prefix = QStringLiteral("%1x%2-").arg(screen.width()).arg(screen.height());
    DevicePanel *panel = window->devicePanel();
    DeviceTabs *tabs = window->deviceTabs();
    return {
        {prefix + QStringLiteral("station-parameters"),
         [this, screen, panel, tabs]() {
             // The traffic back in front of the Site panel the last step raised.
             window->findChild<QDockWidget *>(QStringLiteral("trafficDock"))->raise();
             // A 1366x768 screen gives a 1366x708 window.
             window->resize(screen - QSize(0, LAPTOP_FRAME_HEIGHT));
             window->arrangeDocks();
             panel->select(STATION);
             tabs->show(tabs->parameters());
             button(tabs->parameters(), "readParameters")->click();
         },
         true},
        {prefix + QStringLiteral("station-nodes"),
         [tabs]() {
             tabs->show(tabs->nodes());
             button(tabs->nodes(), "readNodes")->click();
         },
         true},
        {prefix + QStringLiteral("station-network"), [tabs]() { tabs->show(tabs->network()); }, false},
        {prefix + QStringLiteral("node-firmware"),
         [panel, tabs]() {
             panel->select(RELAYED_NODE);
             tabs->show(tabs->firmware());
         },
         false},
    };
}

// The Site panel on a sample site, given most of the window's height.
void ScreenshotTour::showSampleSite()
{
    // The file lives in the scratch directory, which QTemporaryDir removes with the tour.
    const QString path = scratch.filePath(QStringLiteral("site.sqlite"));
    QString error;
    if (!writeSampleSite(path, &error) || !window->openSite(path)) {
        fail(QStringLiteral("cannot show the sample site: %1").arg(error));
        return;
    }
    auto *siteDock = window->findChild<QDockWidget *>(QStringLiteral("siteDock"));
    // The Site dock gets three quarters of the height: 1000 pixels gives 750.
    window->resizeDocks({siteDock}, {window->height() * 3 / 4}, Qt::Vertical);
    // The devices in trouble on top.
    window->siteView()->inventoryTable()->sortByColumn(SiteTableModel::ColumnProblems, Qt::DescendingOrder);
}

// A node firmware image of 24 KiB, named as such images are.
QString ScreenshotTour::firmwareImage()
{
    // Written afresh on every call; the path is returned even if the file could not be opened.
    const QString path = scratch.filePath(QStringLiteral("KT_NODE_F.V_010300_V.bin"));
    QFile image(path);
    if (image.open(QIODevice::WriteOnly)) {
        QByteArray bytes(24 * 1024, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 256) & 0xFF);
        image.write(bytes);
    }
    return path;
}
