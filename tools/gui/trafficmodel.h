#ifndef PARKLINK_GUI_TRAFFICMODEL_H
#define PARKLINK_GUI_TRAFFICMODEL_H

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One frame that went over the link.
struct TrafficEntry {
    QDateTime time;
    bool sent = false;
    QString device;     // "基站 1234"; for a relayed frame the node it carries
    QString code;       // "52"
    QString summary;    // the library's one-line summary
    QString detail;     // the library's full text
    QByteArray bytes;   // as they went over the link; only the header when hidden
};

// The traffic list: one line a frame, oldest first. It keeps the latest
// `capacity` frames so that a day-long session does not grow without end.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnTime, ColumnDirection, ColumnDevice, ColumnCode, ColumnSummary, ColumnCount };

    explicit TrafficModel(QObject *parent = nullptr);

    void setCapacity(int frames);
    void append(const QList<TrafficEntry> &entries);
    void clear();
    const TrafficEntry &entry(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A frame as a saved line: time, direction, device, code, summary, hex.
    static QString line(const TrafficEntry &entry);

private:
    QList<TrafficEntry> entries;
    int capacity = 100000;
};

#endif // PARKLINK_GUI_TRAFFICMODEL_H
