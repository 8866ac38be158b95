#ifndef PARKLINK_GUI_TRAFFICVIEW_H
#define PARKLINK_GUI_TRAFFICVIEW_H

#include <QList>
#include <QSet>
#include <QWidget>

#include "framereader.h"
#include "trafficmodel.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;

// Every frame sent and received: the list, the decoded text and the bytes
// of the selected frame, a filter by device, pause and save.
class TrafficView : public QWidget
{
    Q_OBJECT
public:
    explicit TrafficView(QWidget *parent = nullptr);

    void addFrames(const QList<TrafficEntry> &entries);
    // Writes the frames the filter shows, one line each, with their hex.
    bool saveTo(const QString &path, QString *error) const;
    // Asks where, then saves the frames shown.
    void save();

    TrafficModel *model() const { return frames; }
    QTableView *list() const { return table; }
    QSplitter *splitter() const { return panes; }

private:
    void hold(const QList<TrafficEntry> &entries);
    void clear();
    void showSelected();
    void setPaused(bool paused);
    void filterChanged(const QString &text);
    void updateCount();
    void offerDevice(const QString &device);

    TrafficModel *frames;
    QSortFilterProxyModel *filtered;
    QComboBox *deviceFilter;
    QPushButton *pauseButton;
    QLabel *count;
    QTableView *table;
    QSplitter *panes;
    QPlainTextEdit *detail;
    QPlainTextEdit *hex;
    QList<TrafficEntry> held;   // frames that came while paused
    quint64 heldDropped = 0;    // held frames let go to stay within the bound
    QSet<QString> offered;      // the devices the filter lists
    FrameReader reader;         // for the selected frame's text
    bool paused = false;
};

#endif // PARKLINK_GUI_TRAFFICVIEW_H
