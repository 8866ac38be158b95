#ifndef PARKLINK_GUI_DEVICETAB_H
#define PARKLINK_GUI_DEVICETAB_H

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "commandrequest.h"
#include "deviceref.h"
#include "taskoutcome.h"

class QPushButton;
struct TaskResult;
struct UsageError;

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

    // What became of a command this tab asked for.
    virtual void taskFinished(const TaskResult &result);
    virtual void commandFinished(const CommandRequest &request, TaskOutcome outcome, const QString &text);
    // The host layer refused the request before anything was sent: the
    // input field it names is marked with the reason.
    virtual void refused(const CommandRequest &request, const UsageError &problem);
    // The input the host layer's name of a field stands for on this tab
    // ("--name", "heartbeat", "NODE"); nullptr when the tab has none.
    QWidget *fieldFor(const QString &name) const { return inputs.value(name); }
    // The keyboard's way to the tab's main read and write buttons; nothing
    // happens where the tab has none or it is disabled.
    void pressRead();
    void pressWrite();

signals:
    void runRequested(const CommandRequest &request);

protected:
    // A button that starts a command: disabled while one runs.
    QPushButton *starter(const QString &text);
    void setMainButtons(QPushButton *read, QPushButton *write);
    // The command for this tab's device, relayed by its station when the
    // node sits behind one.
    CommandRequest command(const QString &name, const QStringList &words = {}) const;
    void request(const CommandRequest &wanted);
    virtual void deviceChanged();
    // `input` is where the value the host layer calls `name` is typed.
    void nameInput(const QString &name, QWidget *input);

private:
    DeviceRef current;
    QList<QPushButton *> starters;
    QPushButton *mainRead = nullptr;
    QPushButton *mainWrite = nullptr;
    QHash<QString, QWidget *> inputs;
    QPointer<QWidget> pressed;        // the button that had the focus when a command started
    QPointer<QWidget> focusMovedTo;   // where the focus went when it was disabled
};

#endif // PARKLINK_GUI_DEVICETAB_H
