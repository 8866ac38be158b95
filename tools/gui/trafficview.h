#ifndef PARKLINK_GUI_TRAFFICVIEW_H
#define PARKLINK_GUI_TRAFFICVIEW_H

#include <QList>
#include <QSet>
#include <QWidget>

#include "trafficdescriber.h"
#include "trafficfile.h"
#include "trafficmodel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class RawSendBox;
class TrafficFilter;

// Every frame sent and received, as a packet analyser shows them: the list
// with numbers and times, the decoded text and the bytes of the selected
// frame, a filter by device, direction, code and text, pause, copy as hex,
// save, a log kept as frames come, saved captures opened again, and a box
// to send a frame typed by hand.
class TrafficView : public QWidget
{
    Q_OBJECT
public:
    explicit TrafficView(QWidget *parent = nullptr);
    ~TrafficView() override;

    void addFrames(const QList<TrafficEntry> &entries);
    // Writes the frames the filter shows, those held while paused too, in
    // the form the file name asks for (see TrafficFile).
    bool saveTo(const QString &path, QString *error) const;
    // Asks where, then saves the frames shown.
    void save();
    // Shows a saved capture (pcapng or JSON lines) in place of the list and
    // pauses, so that what comes in meanwhile waits.
    bool openCapture(const QString &path, QString *error);
    // Writes every frame from now on to the file, as it comes.
    bool startLog(const QString &path, QString *error);
    void stopLog();
    // The hex of the selected frames, one frame a line.
    QString selectedHex() const;
    // The height that shows `rows` rows of the list.
    int heightForRows(int rows) const;

    TrafficModel *model() const { return frames; }
    QTableView *list() const { return table; }
    // The list and, beside it, the selected frame.
    QSplitter *splitter() const { return panes; }
    RawSendBox *sendBox() const { return rawSend; }

protected:
    // Lays the selected frame's bytes out again when their pane changes width.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolBar *toolBar();
    QList<QWidget *> filterControls();
    QList<QWidget *> actionControls();
    void showLogState(const QString &text);
    void hold(const QList<TrafficEntry> &entries);
    void clear();
    void showSelected();
    void setPaused(bool paused);
    void deviceChosen();
    void updateCount();
    void offerDevice(const DeviceRef &device);
    void copyHex();
    void open();
    void toggleLog(bool on);

    TrafficModel *frames;
    TrafficFilter *filtered;
    QComboBox *deviceFilter;
    QComboBox *directionFilter;
    QLineEdit *codeFilter;
    QLineEdit *textFilter;
    QToolButton *pauseButton;
    QCheckBox *follow;
    QToolButton *logButton;
    QLabel *count;
    QLabel *logState;
    QToolBar *tools = nullptr;
    QTableView *table;
    QSplitter *panes;
    QPlainTextEdit *detail;
    QPlainTextEdit *hex;
    RawSendBox *rawSend;
    QList<TrafficEntry> held;   // frames that came while paused
    quint64 heldDropped = 0;    // held frames let go to stay within the bound
    QList<DeviceRef> devices;   // the filter's devices, after "All devices"
    QSet<QString> offered;      // their kinds and IDs
    TrafficDescriber describer;
    TrafficFile log;
    bool paused = false;
};

#endif // PARKLINK_GUI_TRAFFICVIEW_H
