#include "taskpanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int TICK_MS = 200;

struct OutcomeLook {
    TaskOutcome outcome;
    const char *text;
    const char *colour;
};

const OutcomeLook LOOKS[] = {
    {TaskOutcome::Done, QT_TRANSLATE_NOOP("TaskPanel", "Done"), "#1e7b34"},
    {TaskOutcome::TimedOut, QT_TRANSLATE_NOOP("TaskPanel", "Timed out"), "#b35c00"},
    {TaskOutcome::Cancelled, QT_TRANSLATE_NOOP("TaskPanel", "Cancelled"), "#5a5a5a"},
    {TaskOutcome::Failed, QT_TRANSLATE_NOOP("TaskPanel", "Failed"), "#c01c1c"},
};

const OutcomeLook &look(TaskOutcome outcome)
{
    for (const OutcomeLook &entry : LOOKS) {
        if (entry.outcome == outcome)
            return entry;
    }
    return LOOKS[0];
}

} // namespace

TaskPanel::TaskPanel(QWidget *parent)
    : QWidget(parent),
      title(new QLabel(tr("No task yet"))),
      startText(new QLabel),
      silenceNote(new QLabel),
      messages(new QPlainTextEdit),
      elapsed(new QProgressBar),
      cancel(new QPushButton(tr("Cancel"))),
      state(new QLabel),
      result(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("taskPanel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // A long command (a firmware path) wraps instead of widening the window.
    title->setWordWrap(true);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    startText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    startText->setWordWrap(true);
    startText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    startText->setObjectName(QStringLiteral("taskStartText"));
    silenceNote->setObjectName(QStringLiteral("taskSilence"));
    silenceNote->setWordWrap(true);
    silenceNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    silenceNote->setStyleSheet(QStringLiteral("color: #b35c00; font-weight: bold"));
    silenceNote->hide();
    messages->setReadOnly(true);
    messages->setMaximumBlockCount(2000);
    messages->setPlaceholderText(tr("Messages of the running task"));
    elapsed->setRange(0, 1);
    elapsed->setValue(0);
    elapsed->setFormat(QString());
    cancel->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, &TaskPanel::cancelRequested);
    state->setFont(bold);
    result->setReadOnly(true);
    result->setPlaceholderText(tr("The result of the last task"));

    // Two lines each at the least, so that a short panel on a laptop leaves
    // the height to the traffic below; both scroll.
    for (QPlainTextEdit *text : {messages, result})
        text->setMinimumHeight(text->fontMetrics().lineSpacing() * 2 + 2 * text->frameWidth());

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setVerticalSpacing(4);
    layout->addWidget(title, 0, 0, 1, 2);
    layout->addWidget(startText, 1, 0, 1, 2);
    layout->addWidget(elapsed, 2, 0);
    layout->addWidget(cancel, 2, 1);
    layout->addWidget(silenceNote, 3, 0, 1, 2);
    layout->addWidget(messages, 4, 0, 1, 2);
    layout->addWidget(state, 5, 0, 1, 2);
    layout->addWidget(result, 6, 0, 1, 2);
    layout->setRowStretch(4, 1);
    layout->setRowStretch(6, 2);

    ticker.setInterval(TICK_MS);
    connect(&ticker, &QTimer::timeout, this, &TaskPanel::tick);
}

void TaskPanel::commandStarted(const QString &text)
{
    running = true;
    title->setText(text);
    startText->clear();
    messages->clear();
    lastMessage.clear();
    state->setText(tr("Running"));
    state->setStyleSheet(QString());
    result->clear();
    result->setStyleSheet(QString());
    cancel->setEnabled(true);
    silenceNote->hide();
    // The time shown is this command's; one refused before it started has
    // none.
    clock.invalidate();
    elapsed->setRange(0, 1);
    elapsed->setValue(0);
    elapsed->setFormat(QString());
}

// A command may run several tasks (a write reads first); its time runs
// from the first, and each new one may take its longest on top.
void TaskPanel::taskStarted(const QString &text, int longestSeconds)
{
    if (!running)
        return;
    startText->setText(text);
    if (!text.isEmpty())
        messages->appendPlainText(text);
    if (!clock.isValid())
        clock.start();
    elapsed->setRange(0, qMax(1, int(clock.elapsed() / 1000) + longestSeconds));
    ticker.start();
    tick();
}

void TaskPanel::taskMessage(const QString &text)
{
    if (!running)
        return;
    // A relayed transfer repeats the station's acknowledgement for every packet.
    if (text == lastMessage)
        return;
    lastMessage = text;
    messages->appendPlainText(text);
}

void TaskPanel::commandFinished(TaskOutcome how, const QString &text)
{
    outcome = how;
    result->setPlainText(text.trimmed());
    showEnd();
}

void TaskPanel::followUpStarted()
{
    running = true;
    state->setText(tr("Reading back"));
    state->setStyleSheet(QString());
    cancel->setEnabled(true);
}

void TaskPanel::followUpFinished(TaskOutcome how, const QString &text)
{
    if (how != TaskOutcome::Done)
        result->appendPlainText(tr("Reading back failed: %1").arg(text.trimmed()));
    showEnd();
}

void TaskPanel::showEnd()
{
    running = false;
    ticker.stop();
    cancel->setEnabled(false);
    // "Reading…" is over: the state and the result below say how it went.
    startText->clear();
    silenceNote->hide();
    const OutcomeLook &shown = look(outcome);
    state->setText(tr(shown.text));
    state->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(shown.colour)));
    result->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1 }").arg(QLatin1String(shown.colour)));
    if (clock.isValid())
        elapsed->setFormat(tr("%1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 1));
}

// The task is left to its own time-out, which may be long (a node's
// upgrade); the technician who knows the device is gone can stop it now.
void TaskPanel::showSilence(int seconds)
{
    const bool silent = running && seconds > 0;
    silenceNote->setVisible(silent);
    if (silent)
        silenceNote->setText(tr("No answer for %1 s. Cancel stops the task now; otherwise it ends at its time-out.")
                                 .arg(seconds));
}

QString TaskPanel::resultText() const
{
    return result->toPlainText();
}

void TaskPanel::tick()
{
    const qint64 seconds = clock.elapsed() / 1000;
    elapsed->setValue(int(qMin<qint64>(seconds, elapsed->maximum())));
    elapsed->setFormat(tr("%1 s of at most %2 s").arg(seconds).arg(elapsed->maximum()));
}
