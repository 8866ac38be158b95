#ifndef PARKLINK_GUI_SITETABLEMODEL_H
#define PARKLINK_GUI_SITETABLEMODEL_H

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "sitedatabase.h"

// A site's inventory as a table: one row a device, with what is wrong with
// it. Rows keep their place when the file is read again, so a refresh
// while a campaign runs elsewhere neither loses the selection nor jumps.
class SiteTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColumnKind,
        ColumnId,
        ColumnStation,
        ColumnAppVersion,
        ColumnBootVersion,
        ColumnVoltage,
        ColumnLastSeen,
        ColumnProblems,
        ColumnCount
    };
    // Voltages sort as numbers and times as times, not as the texts shown.
    static constexpr int SortRole = Qt::UserRole + 1;

    struct Row {
        SiteDevice device;
        QStringList problems;  // in the window's language
        bool operator==(const Row &other) const;
    };

    explicit SiteTableModel(QObject *parent = nullptr);

    // "station", "node", "dtu" as the window names the kind.
    static QString kindTitleOf(const QString &kind);
    // Behind a device with a problem, here and in a campaign's failures.
    static QColor troubleBackground();

    void setRows(const QList<Row> &rows);
    const Row &rowAt(int row) const { return devices.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant shown(const SiteDevice &device, int column) const;
    QVariant sortKey(const Row &row, int column) const;
    bool sameDevices(const QList<Row> &rows) const;

    QList<Row> devices;
};

#endif // PARKLINK_GUI_SITETABLEMODEL_H
