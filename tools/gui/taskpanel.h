#ifndef PARKLINK_GUI_TASKPANEL_H
#define PARKLINK_GUI_TASKPANEL_H

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "taskoutcome.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The running task: its start text, its messages as they come, the time it
// has taken against the longest it may take, Cancel, and how it ended.
class TaskPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TaskPanel(QWidget *parent = nullptr);

    void commandStarted(const QString &title);
    void taskStarted(const QString &startText, int longestSeconds);
    void taskMessage(const QString &text);
    void commandFinished(TaskOutcome outcome, const QString &result);
    // A command the last one needs once it has ended (a read-back): it runs
    // under the last one's title, and its end leaves the last one's outcome
    // and result standing, with a line added when it failed.
    void followUpStarted();
    void followUpFinished(TaskOutcome outcome, const QString &result);
    // The running task's device has not been heard for `seconds`; 0 once it
    // is heard again.
    void showSilence(int seconds);

    QString resultText() const;
    TaskOutcome lastOutcome() const { return outcome; }
    QPushButton *cancelButton() const { return cancel; }
    QPlainTextEdit *messageLog() const { return messages; }

signals:
    void cancelRequested();

private:
    void tick();
    void showEnd();

    QLabel *title;
    QLabel *startText;
    QLabel *silenceNote;
    QPlainTextEdit *messages;
    QProgressBar *elapsed;
    QPushButton *cancel;
    QLabel *state;
    QPlainTextEdit *result;
    QElapsedTimer clock;
    QTimer ticker;
    TaskOutcome outcome = TaskOutcome::Done;
    // Between the start and the end of a command; what arrives outside
    // belongs to a finished one.
    bool running = false;
    QString lastMessage;
};

#endif // PARKLINK_GUI_TASKPANEL_H
