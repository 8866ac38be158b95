#ifndef PARKLINK_GUI_TRAFFICMODEL_H
#define PARKLINK_GUI_TRAFFICMODEL_H

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "deviceref.h"
#include "framereader.h"

// One frame that went over the link.
struct TrafficEntry {
    quint64 number = 0;          // 1 for the first frame since the list was cleared
    FramePassage passage;        // when it reached or left the host, and on which connection
    qint64 sincePrevious = -1;   // milliseconds since the frame before; -1 for the first
    bool sent = false;
    DeviceRef device;            // for a relayed frame the node it carries, with its station
    QString deviceText;          // "基站 1234", "基站 1234 › 节点 0A1B2C"
    QString code;                // "52", "68 › F2" for a relayed frame
    QString summary;             // the library's one-line summary
    QByteArray bytes;            // as they went over the link; only the header when hidden
    int length = 0;              // the frame's length on the link
    bool hidden = false;         // its data may hold the APN password
};

// The traffic list: one line a frame, oldest first. It keeps the latest
// `capacity` frames so that a day-long session does not grow without end,
// and counts the ones it had to let go.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColumnNumber, ColumnTime, ColumnDelta, ColumnDirection, ColumnDevice, ColumnCode, ColumnSummary, ColumnCount
    };

    explicit TrafficModel(QObject *parent = nullptr);

    void setCapacity(int frames);
    int capacity() const { return limit; }
    // Adds a batch of frames as one insertion, numbering them.
    void append(QList<TrafficEntry> entries);
    // Forgets every frame and gives their memory back.
    void clear();
    const TrafficEntry &entry(int row) const;
    // Frames dropped to stay within the capacity since the last clear().
    quint64 dropped() const { return droppedFrames; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // ">>" for a frame sent, "<<" for one received.
    static QString directionText(bool sent);

signals:
    void droppedChanged(quint64 dropped);

private:
    void dropOldest();

    QList<TrafficEntry> entries;
    int limit = 50000;
    quint64 droppedFrames = 0;
    quint64 nextNumber = 1;
    QDateTime lastTime;
};

#endif // PARKLINK_GUI_TRAFFICMODEL_H
