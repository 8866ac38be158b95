/*
 * Builds the tool's main window around a Workbench: the connection bar in a fixed toolbar, the
 * device tabs in the centre, and docks for the devices, the task, the traffic and a site. Requests
 * from the bar, the device panel and the tabs go through run to the workbench. Its signals come
 * back to the task panel, the tree model and the tab that asked, which is remembered in origin. A
 * command a tab starts while its last one is ending runs as a follow-up under that command's
 * title. The layout and the connection are restored by start, written by a single-shot timer
 * shortly after each change, and written once more on close.
 */
#include "mainwindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QJsonArray>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "argcheck.h"
#include "commandtitle.h"
#include "connectionbar.h"
#include "devicepanel.h"
#include "devicetab.h"
#include "devicetabs.h"
#include "devicetreemodel.h"
#include "firmwaretab.h"
#include "language.h"
#include "networktab.h"
#include "nodestab.h"
#include "rawsendbox.h"
#include "screenfit.h"
#include "siteview.h"
#include "taskpanel.h"
#include "taskresult.h"
#include "traffictap.h"
#include "trafficview.h"
#include "core/task/basetask.h"

namespace {

// Rows of the traffic list that the window keeps in sight.
constexpr int TRAFFIC_ROWS = 10;

// Qt's saveState and restoreState key each dock on its object name, and the window finds docks
// again with findChild, so each name given here must stay unique and unchanged.
QDockWidget *dock(const QString &title, const QString &name, QWidget *content)
{
    auto *widget = new QDockWidget(title);
    widget->setObjectName(name);
    widget->setWidget(content);
    // Closable, so that a small screen can give the tabs all the room; the
    // View menu brings a panel back.
    widget->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                        | QDockWidget::DockWidgetClosable);
    return widget;
}

} // namespace

// buildMenus must follow buildDocks because the View menu lists only the docks that exist at that
// moment; watchSettings likewise connects only those docks. Settings are not read here: start does
// that, and until then saveSettingsSoon writes nothing.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      bench(new Workbench(this)),
      devices(new DeviceTreeModel(this)),
      bar(new ConnectionBar),
      panel(new DevicePanel(devices)),
      tabs(new DeviceTabs),
      task(new TaskPanel),
      traffic(new TrafficView),
      site(new SiteView),
      settingsDue(new QTimer(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(tr("parklink – field tool"));
    auto *connectionTools = new QToolBar(tr("Connection"));
    connectionTools->setObjectName(QStringLiteral("connectionToolBar"));
    connectionTools->setMovable(false);
    connectionTools->addWidget(bar);
    addToolBar(Qt::TopToolBarArea, connectionTools);
    setCentralWidget(tabs);
    buildDocks();
    buildMenus();
    wireWorkbench();
    watchSettings();
    // Only a first size: restoreGeometry in start replaces it, and fitToScreen shrinks it to the
    // screen when needed.
    resize(1360, 860);
}

// A change made just before the window went away is not lost.
MainWindow::~MainWindow()
{
    // A running timer means a change has not been written yet; a stopped one means the settings
    // already hold the latest layout.
    if (settingsDue->isActive())
        saveSettings();
    // The panels tell of their hiding while the window is taken apart.
    for (QDockWidget *panel : findChildren<QDockWidget *>())
        disconnect(panel, nullptr, this, nullptr);
}

// The settings come first so that the bar holds the saved choice. Forcing the simulator keeps the
// rest of that choice and switches only its kind. The link is then opened directly through the
// workbench, without mayInterrupt, since no command can be running yet.
void MainWindow::start(bool forceSimulator)
{
    restoreSettings();
    if (forceSimulator) {
        ConnectionChoice simulator = bar->choice();
        simulator.kind = ConnectionChoice::Sim;
        bar->setChoice(simulator);
    }
    if (bar->choice().kind == ConnectionChoice::Sim)
        bench->openLink(bar->choice());
}

void MainWindow::start(const ConnectionChoice &given)
{
    restoreSettings();
    bar->takeChoice(given);
    // Clicking the bar's own button runs whatever a press does, rather than opening the link
    // directly.
    bar->connectButton()->click();
}

// The geometry is restored first and then fitted to the current screen. When no layout was saved,
// or the saved one cannot be restored, arrangeDocks gives the defaults. settingsRestored is set
// only at the end, so nothing is written before the saved values have been read back.
void MainWindow::restoreSettings()
{
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    fitToScreen();
    if (!restoreState(settings.value(QStringLiteral("window/state")).toByteArray()))
        arrangeDocks();
    // Once shown, when the docks have their sizes.
    QTimer::singleShot(0, this, &MainWindow::keepTrafficUsable);
    traffic->splitter()->restoreState(settings.value(QStringLiteral("window/trafficPanes")).toByteArray());
    bar->load(settings);
    settingsRestored = true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // If the person declines, the window stays open and nothing is saved.
    if (!mayInterrupt(tr("Close the window"))) {
        event->ignore();
        return;
    }
    // Save first, then stop the timer so it cannot write again. closed then blocks the saves that
    // closing the link and tearing down the docks would otherwise schedule.
    saveSettings();
    settingsDue->stop();
    closed = true;
    bench->closeLink();
    event->accept();
}

// The end of a drag on a separator between the panels.
bool MainWindow::event(QEvent *event)
{
    // Any release the window itself receives restarts the timer, not only one that ends a drag;
    // the write then stores the same layout again.
    if (event->type() == QEvent::MouseButtonRelease)
        saveSettingsSoon();
    return QMainWindow::event(event);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    // While a window is dragged or resized, each event restarts the single-shot timer, so only one
    // write follows the last event.
    saveSettingsSoon();
    QMainWindow::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    saveSettingsSoon();
    QMainWindow::resizeEvent(event);
}

void MainWindow::buildDocks()
{
    // These object names are the ones arrangeDocks, keepTrafficUsable, usableTrafficHeight and
    // openSite look up.
    auto *devicesDock = dock(tr("Devices"), QStringLiteral("devicesDock"), panel);
    auto *taskDock = dock(tr("Task"), QStringLiteral("taskDock"), task);
    auto *trafficDock = dock(tr("Traffic"), QStringLiteral("trafficDock"), traffic);
    addDockWidget(Qt::LeftDockWidgetArea, devicesDock);
    addDockWidget(Qt::RightDockWidgetArea, taskDock);
    addDockWidget(Qt::BottomDockWidgetArea, trafficDock);
    // Under the tabs with the traffic, one in front of the other: the
    // inventory wants the width. Hidden until a site is opened.
    auto *siteDock = dock(tr("Site"), QStringLiteral("siteDock"), site);
    // Tabifying puts the site behind the traffic in the bottom area. openSite later shows the site
    // dock and raises it to the front.
    tabifyDockWidget(trafficDock, siteDock);
    siteDock->hide();
    // The traffic runs under the device tabs and the task panel, wide
    // enough for its list and the selected frame side by side; the tree
    // keeps the full height.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
}

// The main actions, each with its key, so a technician with a laptop on
// the knees need not aim for buttons.
void MainWindow::buildMenus()
{
    // Every action made through addAction is kept in shortcutActions, so this order is the order
    // of the help table. The View menu's toggles and the language choices are added directly and
    // do not appear in that table.
    QMenu *file = menuBar()->addMenu(tr("&File"));
    addAction(file, tr("&Save traffic…"), QKeySequence(Qt::CTRL | Qt::Key_S), [this]() { traffic->save(); });
    addAction(file, tr("&Open site…"), QKeySequence(Qt::CTRL | Qt::Key_O), [this]() { chooseSite(); });
    file->addSeparator();
    addAction(file, tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this]() { close(); });
    QMenu *connection = menuBar()->addMenu(tr("&Connection"));
    addAction(connection, tr("&Connect or disconnect"), QKeySequence(Qt::CTRL | Qt::Key_K),
              [this]() { bar->connectButton()->click(); });
    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    for (QDockWidget *panel : findChildren<QDockWidget *>())
        view->addAction(panel->toggleViewAction());
    QMenu *device = menuBar()->addMenu(tr("&Device"));
    // Read and Write act on whichever device tab is current; with no tab the key does nothing.
    addAction(device, tr("&Read"), QKeySequence(Qt::Key_F5), [this]() {
        if (DeviceTab *tab = currentTab())
            tab->pressRead();
    });
    addAction(device, tr("&Write"), QKeySequence(Qt::CTRL | Qt::Key_Return), [this]() {
        if (DeviceTab *tab = currentTab())
            tab->pressWrite();
    });
    // Because shortcuts have window context, Escape cancels through the workbench even when the
    // focus is in a dock.
    addAction(device, tr("C&ancel the running task"), QKeySequence(Qt::Key_Escape), [this]() { bench->cancel(); });
    buildLanguageMenu();
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    addAction(help, tr("&Keys and version"), QKeySequence(Qt::Key_F1), [this]() { showShortcuts(); });
}

// Texts are translated as the window is built, so a new language shows
// from the next start; the menu says so rather than leave half the window
// in the old one.
void MainWindow::buildLanguageMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("&Language"));
    menu->setObjectName(QStringLiteral("languageMenu"));
    // The group makes the language choices exclusive. The checked choice is the one whose code
    // equals the stored choice.
    auto *group = new QActionGroup(menu);
    const QString current = Language::chosen();
    for (const Language::Choice &choice : Language::choices()) {
        QAction *action = menu->addAction(choice.name);
        action->setCheckable(true);
        action->setChecked(choice.code == current);
        group->addAction(action);
        // The lambda captures the choice by value, because the loop variable is gone by the time
        // the action fires. Choosing only stores the code and tells the person when it will take
        // effect.
        connect(action, &QAction::triggered, this, [this, choice]() {
            Language::choose(choice.code);
            const QString when = choice.code.isEmpty()
                ? tr("The window follows the system's language from the next time it is opened.")
                : tr("The window speaks %1 from the next time it is opened.").arg(choice.name);
            QMessageBox note(QMessageBox::Information, tr("Language"), when, QMessageBox::Ok, this);
            note.setObjectName(QStringLiteral("languageNote"));
            note.exec();
        });
    }
}

QAction *MainWindow::addAction(QMenu *menu, const QString &text, const QKeySequence &keys,
                               const std::function<void()> &act)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(keys);
    // Keys work wherever the focus is in the window, docks included.
    action->setShortcutContext(Qt::WindowShortcut);
    // Passing this as the context disconnects the lambda when the window is destroyed.
    connect(action, &QAction::triggered, this, act);
    shortcutActions << action;
    return action;
}

DeviceTab *MainWindow::currentTab() const
{
    return tabs->currentTab();
}

void MainWindow::showShortcuts()
{
    QString rows;
    // There is one table row per listed action. The ampersands that mark menu accelerators are
    // removed, and both the text and the key are escaped so that a character such as < in a
    // translation cannot break the markup. NativeText writes the keys the way the platform shows
    // them.
    for (const QAction *action : qAsConst(shortcutActions))
        rows += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;<b>%2</b></td></tr>")
                    .arg(action->text().remove(QLatin1Char('&')).toHtmlEscaped(),
                         action->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped());
    QMessageBox help(QMessageBox::Information, tr("Keys"),
                     tr("<p>parklink field tool, version %1</p><table>%2</table>")
                         .arg(QStringLiteral(PARKLINK_VERSION), rows),
                     QMessageBox::Close, this);
    help.setObjectName(QStringLiteral("shortcutHelp"));
    // Rich text is set explicitly so the table is rendered rather than shown as tags.
    help.setTextFormat(Qt::RichText);
    help.exec();
}

void MainWindow::chooseSite()
{
    QSettings settings;
    const QString last = settings.value(QStringLiteral("site/file")).toString();
    // The dialog opens at the last site file. Cancelling gives an empty name, and then nothing
    // happens.
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open site"), last,
                                                          tr("Site databases (*.sqlite *.db);;All files (*)"));
    // The path is stored only after openSite succeeds, so a file that failed is not offered as the
    // starting point next time.
    if (!fileName.isEmpty() && openSite(fileName))
        settings.setValue(QStringLiteral("site/file"), fileName);
}

bool MainWindow::openSite(const QString &fileName)
{
    QString error;
    // On failure the Site dock stays as it was, and the reason from the site view becomes the
    // message's informative text.
    if (!site->open(fileName, &error)) {
        QMessageBox problem(QMessageBox::Warning, tr("Open site"),
                            tr("%1 cannot be opened as a site.").arg(fileName), QMessageBox::Ok, this);
        problem.setObjectName(QStringLiteral("siteProblem"));
        problem.setInformativeText(error);
        problem.exec();
        return false;
    }
    auto *siteDock = findChild<QDockWidget *>(QStringLiteral("siteDock"));
    siteDock->show();
    siteDock->raise();
    return true;
}

// The first time, before any layout was saved: the tabs get most of the
// width, the device list what its columns need (within a fifth and three
// tenths of it), the traffic two fifths of the height or room for its
// rows.
void MainWindow::arrangeDocks()
{
    auto *devicesDock = findChild<QDockWidget *>(QStringLiteral("devicesDock"));
    auto *taskDock = findChild<QDockWidget *>(QStringLiteral("taskDock"));
    auto *trafficDock = findChild<QDockWidget *>(QStringLiteral("trafficDock"));
    // qBound keeps the device panel's preferred width between a fifth and three tenths of the
    // window. For a 1360 px window that is 272 to 408 px: a hint of 300 gives 300, and a hint of
    // 500 gives 408. The task panel gets 272.
    const int devicesWidth = qBound(width() / 5, panel->sizeHint().width(), width() * 3 / 10);
    resizeDocks({devicesDock, taskDock}, {devicesWidth, width() / 5}, Qt::Horizontal);
    // For an 860 px window, two fifths is 344 px. usableTrafficHeight wins only when ten rows and
    // a title need more.
    resizeDocks({trafficDock}, {qMax(height() * 2 / 5, usableTrafficHeight())}, Qt::Vertical);
}

// A window saved on a larger screen, or the first default size, is made to
// fit the screen it opens on, title bar included.
void MainWindow::fitToScreen()
{
    const QRect inside = geometry();
    // The margins are the distance between the window's frame and its client area.
    QMargins frame(inside.left() - frameGeometry().left(), inside.top() - frameGeometry().top(),
                   frameGeometry().right() - inside.right(), frameGeometry().bottom() - inside.bottom());
    // Before the window is shown, the frame can equal the client area, which gives null margins.
    // The style's title bar height then stands in for the top margin.
    if (frame.isNull())
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // The framed rectangle is fitted into the screen's available area by fitInside. The frame is
    // then taken off again, because setGeometry takes client coordinates.
    setGeometry(fitInside(inside + frame, screen()->availableGeometry()) - frame);
}

// The traffic list keeps room for some rows whatever layout was saved.
void MainWindow::keepTrafficUsable()
{
    auto *trafficDock = findChild<QDockWidget *>(QStringLiteral("trafficDock"));
    const int usable = usableTrafficHeight();
    // A dock the person closed stays closed, and a taller dock keeps its height; only a visible
    // dock that is too short is grown.
    if (!trafficDock->isHidden() && trafficDock->height() < usable)
        resizeDocks({trafficDock}, {usable}, Qt::Vertical);
}

// Ten rows of the traffic list, but never more than half the window: the
// device tabs are the work.
int MainWindow::usableTrafficHeight() const
{
    auto *trafficDock = findChild<QDockWidget *>(QStringLiteral("trafficDock"));
    // The dock's minimum height minus its content's minimum height is taken as the title bar. qMax
    // guards against a negative difference.
    const int title = trafficDock->minimumSizeHint().height() - traffic->minimumSizeHint().height();
    // Example: rows needing 220 px with a 24 px title give min(244, 430) = 244 in an 860 px
    // window; a 400 px window caps the height at 200.
    return qMin(traffic->heightForRows(TRAFFIC_ROWS) + qMax(0, title), height() / 2);
}

void MainWindow::wireWorkbench()
{
    // Switching or dropping the link asks first when a running command is changing a device.
    connect(bar, &ConnectionBar::connectRequested, this, [this](const ConnectionChoice &choice) {
        if (mayInterrupt(tr("Switch the connection")))
            bench->openLink(choice);
    });
    connect(bar, &ConnectionBar::disconnectRequested, this, [this]() {
        if (mayInterrupt(tr("Disconnect")))
            bench->closeLink();
    });
    connect(bench, &Workbench::linkStateChanged, this, &MainWindow::linkStateChanged);
    connect(bench, &Workbench::busyChanged, this, [this](bool busy) {
        tabs->setBusy(busy);
        panel->setBusy(busy);
    });
    connect(tabs, &DeviceTabs::runRequested, this, &MainWindow::run);
    // A scan from the panel has no origin tab, so its results reach only the window, the tree and
    // the task panel.
    connect(panel, &DevicePanel::scanRequested, this, [this](const CommandRequest &request) { run(nullptr, request); });
    // The empty request makes refuse title the entry "Scan".
    connect(panel, &DevicePanel::problem, this, [this](const QString &text) { refuse(CommandRequest{}, text); });
    connect(panel, &DevicePanel::deviceSelected, tabs, &DeviceTabs::setDevice);
    connect(task, &TaskPanel::cancelRequested, bench, &Workbench::cancel);
    connect(tabs->firmware(), &FirmwareTab::cancelRequested, bench, &Workbench::cancel);
    // Each listed node is added to the tree under the station it was listed through.
    connect(tabs->nodes(), &NodesTab::nodesListed, this, [this](const QString &station, const QStringList &nodes) {
        for (const QString &node : nodes)
            devices->note({DEVICE_NODE, node, station});
    });

    connect(bench, &Workbench::commandStarted, this,
            [this](const CommandRequest &request) {
                // scanned is cleared so that a scan's closing message lists only what this command
                // found. A follow-up continues the current task entry instead of opening a new
                // one.
                scanned.clear();
                if (followUpRunning)
                    task->followUpStarted();
                else
                    task->commandStarted(commandTitle(request));
            });
    connect(bench, &Workbench::taskStarted, task, &TaskPanel::taskStarted);
    connect(bench, &Workbench::taskMessage, task, &TaskPanel::taskMessage);
    connect(bench, &Workbench::upgradeProgressed, tabs->firmware(), &FirmwareTab::showProgress);
    connect(bench, &Workbench::taskFinished, this, &MainWindow::taskFinished);
    connect(bench, &Workbench::commandFinished, this, &MainWindow::commandFinished);

    connect(bench, &Workbench::framesSeen, traffic, &TrafficView::addFrames);
    connect(bench, &Workbench::devicesHeard, devices, &DeviceTreeModel::noteSightings);
    connect(bench, &Workbench::trafficBacklog, bar, &ConnectionBar::showBacklog);
    connect(bench, &Workbench::stationsListed, bar, &ConnectionBar::setStations);
    connect(bench, &Workbench::silence, bar, &ConnectionBar::showSilence);
    connect(bench, &Workbench::silence, task, &TaskPanel::showSilence);
    RawSendBox *rawSend = traffic->sendBox();
    connect(rawSend, &RawSendBox::sendRequested, this, [this, rawSend](const QByteArray &frame) {
        // A frame is refused here when the link is not Open. The "Sent" note reports the bytes
        // handed to the workbench, not any answer from a device.
        if (bench->linkState() != Workbench::Open) {
            rawSend->showResult(tr("Not sent: not connected"), true);
            return;
        }
        bench->sendRaw(frame);
        rawSend->showResult(tr("Sent %1 bytes").arg(frame.size()), false);
    });
}

void MainWindow::run(DeviceTab *from, const CommandRequest &request)
{
    // origin and followUpRunning are set before the workbench is asked, so the signals it sends
    // for this command find them. followUpRunning copies endingCommand, which is true only while
    // commandFinished hands the end to a tab. A command the tab starts from there therefore
    // becomes a follow-up.
    UsageError problem{QString()};
    origin = from;
    followUpRunning = endingCommand;
    // On refusal, the failure closes the follow-up or opens and fails a new entry, and the tab
    // that asked is told why.
    if (!bench->run(request, &problem)) {
        if (followUpRunning)
            task->followUpFinished(TaskOutcome::Failed, problem.text);
        else
            refuse(request, problem.text);
        followUpRunning = false;
        if (from != nullptr)
            from->refused(request, problem);
    }
}

void MainWindow::refuse(const CommandRequest &request, const QString &problem)
{
    // An entry is opened and at once failed, so a refused command shows like one that failed. A
    // request with no command is titled "Scan".
    task->commandStarted(request.command.isEmpty() ? tr("Scan") : commandTitle(request));
    task->commandFinished(TaskOutcome::Failed, problem);
}

void MainWindow::linkStateChanged(Workbench::LinkState state, const QString &text)
{
    // The array is indexed by the state's value, so Workbench's states must run Closed, Opening,
    // Open, Lost in this order.
    static const ConnectionBar::LinkState shown[] = {ConnectionBar::Closed, ConnectionBar::Opening,
                                                     ConnectionBar::Open, ConnectionBar::Lost};
    bar->setLinkState(shown[state], text);
    statusBar()->showMessage(text);
}

void MainWindow::taskFinished(const TaskResult &result)
{
    // Scan results go into the tree through noteScanned. Other results are used only once done:
    // the device is noted along with any firmware, channels or voltage they carry.
    if (result.command == QLatin1String("scan")) {
        noteScanned(result);
    } else if (result.state == STATE_DONE) {
        const DeviceRef device{result.kind, result.deviceId, result.via};
        devices->note(device);
        // Parameter reads and writes tell the firmware, a node's state read
        // its battery.
        const QString firmware = result.values.value(QLatin1String("appVersion")).toString();
        if (!firmware.isEmpty())
            devices->noteFirmware(device, firmware);
        if (result.kind == DEVICE_STATION && result.values.contains(QLatin1String("frequency0")))
            tabs->network()->noteChannels(result.deviceId, result.values);
        // A missing voltage reads as 0 and is ignored; a node reporting 3.6 has 3.6 noted.
        const double volts = result.values.value(QLatin1String("voltage")).toDouble();
        if (result.kind == DEVICE_NODE && volts > 0)
            devices->noteVoltage(device, volts);
    }
    // Every result, done or not, still goes to the tab that started the command.
    if (origin != nullptr)
        origin->taskFinished(result);
}

// Every device that answered a scan goes into the tree; nodes sit behind
// the station the scan went through.
void MainWindow::noteScanned(const TaskResult &result)
{
    // Stations are noted with no station in front of them; node IDs are placed under the station
    // the scan went through.
    const QString via = result.kind == DEVICE_NODE ? result.via : QString();
    const QJsonArray ids = result.values.value(QLatin1String("ids")).toArray();
    for (const QJsonValue &id : ids) {
        devices->note({result.kind, id.toString(), via});
        scanned << id.toString();
    }
}

void MainWindow::commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text)
{
    // A scan's task says nothing of what it found: the panel says it.
    if (followUpRunning)
        task->followUpFinished(outcome, text);
    else if (request.command == QLatin1String("scan") && outcome == TaskOutcome::Done && text.trimmed().isEmpty())
        task->commandFinished(outcome, scanned.isEmpty() ? tr("No device answered the scan.")
                                                         : tr("Found: %1").arg(scanned.join(QStringLiteral(", "))));
    else
        task->commandFinished(outcome, text);
    if (outcome == TaskOutcome::Done)
        devices->noteCommandDone(request);
    // The tab may start its next command (a read-back) from here.
    const QPointer<DeviceTab> finishedFor = origin;
    origin = nullptr;
    followUpRunning = false;
    if (finishedFor != nullptr) {
        // endingCommand is true only for the length of this call, and that is what run reads to
        // mark a follow-up.
        endingCommand = true;
        finishedFor->commandFinished(request, outcome, text);
        endingCommand = false;
    }
}

bool MainWindow::mayInterrupt(const QString &action)
{
    const QString risk = bench->interruptionRisk();
    // An empty risk means nothing would be harmed, so the action goes ahead without asking.
    if (risk.isEmpty())
        return true;
    QMessageBox question(QMessageBox::Warning, tr("A device is being changed"),
                         tr("%1 and stop the running command?").arg(action), QMessageBox::Yes | QMessageBox::No,
                         this);
    question.setObjectName(QStringLiteral("interruptionGuard"));
    question.setInformativeText(risk);
    // No is the default button, so pressing Enter keeps the command running.
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void MainWindow::watchSettings()
{
    // Long enough to write a dragged splitter once, short enough that a
    // kill right after a change rarely loses it.
    constexpr int SAVE_DELAY_MS = 300;
    // Each change restarts the single-shot timer, so a burst of changes is written once, 300 ms
    // after the last one.
    settingsDue->setSingleShot(true);
    settingsDue->setInterval(SAVE_DELAY_MS);
    connect(settingsDue, &QTimer::timeout, this, &MainWindow::saveSettings);
    connect(bar, &ConnectionBar::edited, this, &MainWindow::saveSettingsSoon);
    connect(traffic->splitter(), &QSplitter::splitterMoved, this, &MainWindow::saveSettingsSoon);
    // The docks' showing, hiding, floating and moving to another area all schedule a save.
    for (QDockWidget *panel : findChildren<QDockWidget *>()) {
        connect(panel, &QDockWidget::visibilityChanged, this, &MainWindow::saveSettingsSoon);
        connect(panel, &QDockWidget::topLevelChanged, this, &MainWindow::saveSettingsSoon);
        connect(panel, &QDockWidget::dockLocationChanged, this, &MainWindow::saveSettingsSoon);
    }
}

void MainWindow::saveSettingsSoon()
{
    // Nothing is written before restoreSettings has run, which would overwrite the saved layout
    // with defaults. Nothing is written after close, which has already saved.
    if (settingsRestored && !closed)
        settingsDue->start();
}

void MainWindow::saveSettings() const
{
    // The keys must match those restoreSettings reads. The bar writes its own part.
    QSettings settings;
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/state"), saveState());
    settings.setValue(QStringLiteral("window/trafficPanes"), traffic->splitter()->saveState());
    bar->save(settings);
}
