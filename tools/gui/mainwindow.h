#ifndef PARKLINK_GUI_MAINWINDOW_H
#define PARKLINK_GUI_MAINWINDOW_H

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "commandrequest.h"
#include "taskoutcome.h"
#include "workbench.h"

class ConnectionBar;
class QAction;
class QMenu;
class QTimer;
class SiteView;
class DevicePanel;
class DeviceTab;
class DeviceTabs;
class DeviceTreeModel;
class TaskPanel;
class TrafficView;
struct TaskResult;

// The desktop tool's window: the connection bar on top, the devices on the
// left, the selected device's tabs in the middle, the running task on the
// right and the traffic below. It only shows and forwards; the workbench
// does the work.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Restores the last connection and layout, and connects at once when
    // that connection is the built-in simulator (always, with
    // `forceSimulator`), so that a newcomer sees devices straight away.
    void start(bool forceSimulator);
    // Restores the layout, puts the connection given at start in the bar
    // and connects to it, as a technician pressing Connect would.
    void start(const ConnectionChoice &given);
    // Gives the panels their first sizes for the window's size.
    void arrangeDocks();

    Workbench *workbench() const { return bench; }
    ConnectionBar *connectionBar() const { return bar; }
    DevicePanel *devicePanel() const { return panel; }
    DeviceTreeModel *deviceModel() const { return devices; }
    DeviceTabs *deviceTabs() const { return tabs; }
    TaskPanel *taskPanel() const { return task; }
    TrafficView *trafficView() const { return traffic; }
    SiteView *siteView() const { return site; }

    // Shows a site database in the Site panel; a file that cannot be read
    // is said in a message box.
    bool openSite(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildDocks();
    void buildMenus();
    void fitToScreen();
    void keepTrafficUsable();
    int usableTrafficHeight() const;
    void buildLanguageMenu();
    QAction *addAction(QMenu *menu, const QString &text, const QKeySequence &keys, const std::function<void()> &act);
    DeviceTab *currentTab() const;
    void showShortcuts();
    void chooseSite();
    void wireWorkbench();
    void run(DeviceTab *origin, const CommandRequest &request);
    void refuse(const CommandRequest &request, const QString &problem);
    void noteScanned(const TaskResult &result);
    void linkStateChanged(Workbench::LinkState state, const QString &text);
    void taskFinished(const TaskResult &result);
    void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text);
    void restoreSettings();
    void saveSettings() const;
    // Settings are written shortly after they change, so that a window
    // that is killed rather than closed keeps them.
    void saveSettingsSoon();
    void watchSettings();
    // Asks before `action` stops a command that is changing a device; true
    // when nothing would be harmed or the person agrees.
    bool mayInterrupt(const QString &action);

    Workbench *bench;
    DeviceTreeModel *devices;
    ConnectionBar *bar;
    DevicePanel *panel;
    DeviceTabs *tabs;
    TaskPanel *task;
    TrafficView *traffic;
    SiteView *site;
    QPointer<DeviceTab> origin;
    // A tab asks for its next command (a read-back) while the last one
    // ends; that one runs as part of the last, under its title and result.
    bool endingCommand = false;
    bool followUpRunning = false;
    QList<QAction *> shortcutActions;   // listed in the help, in menu order
    QStringList scanned;                // the IDs the running scan found
    QTimer *settingsDue;
    bool settingsRestored = false;      // nothing is saved before
    bool closed = false;                // nor after
};

#endif // PARKLINK_GUI_MAINWINDOW_H
