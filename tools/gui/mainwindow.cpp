#include "mainwindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QJsonArray>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "argcheck.h"
#include "connectionbar.h"
#include "devicepanel.h"
#include "devicetab.h"
#include "devicetabs.h"
#include "devicetreemodel.h"
#include "firmwaretab.h"
#include "nodestab.h"
#include "taskpanel.h"
#include "taskresult.h"
#include "traffictap.h"
#include "trafficview.h"
#include "core/task/basetask.h"

namespace {

QDockWidget *dock(const QString &title, const QString &name, QWidget *content)
{
    auto *widget = new QDockWidget(title);
    widget->setObjectName(name);
    widget->setWidget(content);
    widget->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    return widget;
}

QString title(const CommandRequest &request)
{
    QString text = request.command + QLatin1Char(' ') + request.args.join(QLatin1Char(' '));
    if (!request.via.isEmpty())
        text += QObject::tr(" through station %1").arg(request.via);
    return text;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      bench(new Workbench(this)),
      devices(new DeviceTreeModel(this)),
      bar(new ConnectionBar),
      panel(new DevicePanel(devices)),
      tabs(new DeviceTabs),
      task(new TaskPanel),
      traffic(new TrafficView)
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
    wireWorkbench();
    resize(1360, 860);
}

MainWindow::~MainWindow() = default;

void MainWindow::start(bool forceSimulator)
{
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    if (!restoreState(settings.value(QStringLiteral("window/state")).toByteArray()))
        arrangeDocks();
    traffic->splitter()->restoreState(settings.value(QStringLiteral("window/trafficPanes")).toByteArray());
    bar->load(settings);
    if (forceSimulator) {
        ConnectionChoice simulator = bar->choice();
        simulator.kind = ConnectionChoice::Sim;
        bar->setChoice(simulator);
    }
    if (bar->choice().kind == ConnectionChoice::Sim)
        bench->openLink(bar->choice());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveSettings();
    bench->closeLink();
    event->accept();
}

void MainWindow::buildDocks()
{
    auto *devicesDock = dock(tr("Devices"), QStringLiteral("devicesDock"), panel);
    auto *taskDock = dock(tr("Task"), QStringLiteral("taskDock"), task);
    auto *trafficDock = dock(tr("Traffic"), QStringLiteral("trafficDock"), traffic);
    addDockWidget(Qt::LeftDockWidgetArea, devicesDock);
    addDockWidget(Qt::RightDockWidgetArea, taskDock);
    addDockWidget(Qt::BottomDockWidgetArea, trafficDock);
    // The traffic runs under the device tabs only; the tree and the task
    // panel keep the full height.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
}

// The first time, before any layout was saved: the tabs get most of the
// width, the traffic a third of the height.
void MainWindow::arrangeDocks()
{
    auto *devicesDock = findChild<QDockWidget *>(QStringLiteral("devicesDock"));
    auto *taskDock = findChild<QDockWidget *>(QStringLiteral("taskDock"));
    auto *trafficDock = findChild<QDockWidget *>(QStringLiteral("trafficDock"));
    resizeDocks({devicesDock, taskDock}, {width() / 5, width() / 4}, Qt::Horizontal);
    resizeDocks({trafficDock}, {height() * 2 / 5}, Qt::Vertical);
}

void MainWindow::wireWorkbench()
{
    connect(bar, &ConnectionBar::connectRequested, bench, &Workbench::openLink);
    connect(bar, &ConnectionBar::disconnectRequested, bench, &Workbench::closeLink);
    connect(bench, &Workbench::linkStateChanged, this, &MainWindow::linkStateChanged);
    connect(bench, &Workbench::busyChanged, this, [this](bool busy) {
        tabs->setBusy(busy);
        panel->setBusy(busy);
    });
    connect(tabs, &DeviceTabs::runRequested, this, &MainWindow::run);
    connect(panel, &DevicePanel::scanRequested, this, [this](const CommandRequest &request) { run(nullptr, request); });
    connect(panel, &DevicePanel::problem, this, [this](const QString &text) { refuse(CommandRequest{}, text); });
    connect(panel, &DevicePanel::deviceSelected, tabs, &DeviceTabs::setDevice);
    connect(task, &TaskPanel::cancelRequested, bench, &Workbench::cancel);
    connect(tabs->firmware(), &FirmwareTab::cancelRequested, bench, &Workbench::cancel);
    connect(tabs->nodes(), &NodesTab::nodesListed, this, [this](const QString &station, const QStringList &nodes) {
        for (const QString &node : nodes)
            devices->note({DEVICE_NODE, node, station});
    });

    connect(bench, &Workbench::commandStarted, this,
            [this](const CommandRequest &request) { task->commandStarted(title(request)); });
    connect(bench, &Workbench::taskStarted, task, &TaskPanel::taskStarted);
    connect(bench, &Workbench::taskMessage, task, &TaskPanel::taskMessage);
    connect(bench, &Workbench::upgradeProgressed, tabs->firmware(), &FirmwareTab::showProgress);
    connect(bench, &Workbench::taskFinished, this, &MainWindow::taskFinished);
    connect(bench, &Workbench::commandFinished, this, &MainWindow::commandFinished);

    TrafficTap *tap = bench->traffic();
    connect(tap, &TrafficTap::framesSeen, traffic, &TrafficView::addFrames);
    connect(tap, &TrafficTap::deviceHeard, devices, &DeviceTreeModel::noteSeen);
    connect(tap, &TrafficTap::voltageHeard, devices, &DeviceTreeModel::noteVoltage);
}

void MainWindow::run(DeviceTab *from, const CommandRequest &request)
{
    UsageError problem{QString()};
    origin = from;
    if (!bench->run(request, &problem)) {
        refuse(request, problem.text);
        if (from != nullptr)
            from->refused(request, problem);
    }
}

void MainWindow::refuse(const CommandRequest &request, const QString &problem)
{
    task->commandStarted(request.command.isEmpty() ? tr("Scan") : title(request));
    task->commandFinished(TaskOutcome::Failed, problem);
}

void MainWindow::linkStateChanged(Workbench::LinkState state, const QString &text)
{
    static const ConnectionBar::LinkState shown[] = {ConnectionBar::Closed, ConnectionBar::Opening,
                                                     ConnectionBar::Open, ConnectionBar::Lost};
    bar->setLinkState(shown[state], text);
    statusBar()->showMessage(text);
}

void MainWindow::taskFinished(const TaskResult &result)
{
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
        const double volts = result.values.value(QLatin1String("voltage")).toDouble();
        if (result.kind == DEVICE_NODE && volts > 0)
            devices->noteVoltage(device, volts);
    }
    if (origin != nullptr)
        origin->taskFinished(result);
}

// Every device that answered a scan goes into the tree; nodes sit behind
// the station the scan went through.
void MainWindow::noteScanned(const TaskResult &result)
{
    const QString via = result.kind == DEVICE_NODE ? result.via : QString();
    const QJsonArray ids = result.values.value(QLatin1String("ids")).toArray();
    for (const QJsonValue &id : ids)
        devices->note({result.kind, id.toString(), via});
}

void MainWindow::commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text)
{
    task->commandFinished(outcome, text);
    if (origin != nullptr)
        origin->commandFinished(request, outcome, text);
    origin = nullptr;
}

void MainWindow::saveSettings() const
{
    QSettings settings;
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/state"), saveState());
    settings.setValue(QStringLiteral("window/trafficPanes"), traffic->splitter()->saveState());
    bar->save(settings);
}
