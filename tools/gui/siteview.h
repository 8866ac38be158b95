#ifndef PARKLINK_GUI_SITEVIEW_H
#define PARKLINK_GUI_SITEVIEW_H

#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "campaignstore.h"

class CampaignProgress;
class QLabel;
class QLineEdit;
class QListWidget;
class QSortFilterProxyModel;
class QTableView;
class SiteDatabase;
class SiteTableModel;

// A site database opened in the window: its devices with their problems,
// sortable and filtered, and its campaigns with their progress. The file
// is read again whenever another program (a survey, a campaign) has
// written to it, so a campaign running elsewhere can be watched here.
class SiteView : public QWidget
{
    Q_OBJECT
public:
    explicit SiteView(QWidget *parent = nullptr);
    ~SiteView() override;

    // False with `error` set when the file is no site database this
    // program can read; the site shown before stays.
    bool open(const QString &fileName, QString *error);
    QString fileName() const;
    // Reads the file again if it changed since the last time.
    void refresh();

    SiteTableModel *inventory() const { return model; }
    QTableView *inventoryTable() const { return table; }
    QLineEdit *filterBox() const { return filter; }
    QListWidget *campaignList() const { return campaigns; }
    CampaignProgress *campaignProgress() const { return progress; }

private:
    void loadDevices();
    void loadCampaigns();
    void showSelectedCampaign();
    qint64 fileVersion() const;

    std::unique_ptr<SiteDatabase> database;
    qint64 shownVersion = -1;
    QDateTime loadedAt;
    QList<CampaignRecord> listed;   // as the campaign list shows them
    SiteTableModel *model;
    QSortFilterProxyModel *sorted;
    QLabel *title;
    QLineEdit *filter;
    QTableView *table;
    QListWidget *campaigns;
    CampaignProgress *progress;
    QTimer poll;
};

#endif // PARKLINK_GUI_SITEVIEW_H
