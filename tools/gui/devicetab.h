#ifndef PARKLINK_GUI_DEVICETAB_H
#define PARKLINK_GUI_DEVICETAB_H

#include <QList>
#include <QWidget>

#include "commandrequest.h"
#include "deviceref.h"
#include "taskoutcome.h"

class BaseTask;
class QPushButton;
struct TaskResult;

// One tab of the selected device. A tab shows what the device told and
// forwards the user's requests as commands; the workbench runs them.
class DeviceTab : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceTab(QWidget *parent = nullptr);

    virtual bool appliesTo(const DeviceRef &device) const = 0;
    void setDevice(const DeviceRef &device);
    DeviceRef device() const { return current; }
    // While a command runs, nothing that would start another is enabled.
    void setBusy(bool busy);

    // What became of a command this tab asked for; `task` is the task that
    // just ended, valid until control returns to the event loop.
    virtual void taskFinished(BaseTask *task, const TaskResult &result);
    virtual void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text);
    // The host layer refused the request before anything was sent.
    virtual void refused(const CommandRequest &request, const QString &problem);

signals:
    void runRequested(const CommandRequest &request);

protected:
    // A button that starts a command: disabled while one runs.
    QPushButton *starter(const QString &text);
    // The command for this tab's device, relayed by its station when the
    // node sits behind one.
    CommandRequest command(const QString &name, const QStringList &words = {}) const;
    void request(const CommandRequest &wanted);
    virtual void deviceChanged();

private:
    DeviceRef current;
    QList<QPushButton *> starters;
};

#endif // PARKLINK_GUI_DEVICETAB_H
