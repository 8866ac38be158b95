#ifndef PARKLINK_GUI_DEVICEPANEL_H
#define PARKLINK_GUI_DEVICEPANEL_H

#include <QWidget>

#include "commandrequest.h"
#include "deviceref.h"

class DeviceTreeModel;
class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;

// The devices: the tree, a scan for each kind, and a device added by hand.
class DevicePanel : public QWidget
{
    Q_OBJECT
public:
    explicit DevicePanel(DeviceTreeModel *model, QWidget *parent = nullptr);

    DeviceRef selected() const;
    void select(const DeviceRef &device);
    void setBusy(bool busy);
    QSize sizeHint() const override;

    QTreeView *tree() const { return view; }
    QPushButton *scanButton() const { return scan; }
    QComboBox *scanKindBox() const { return scanKind; }
    // Takes the selected device off the list (also the Delete key and the
    // tree's context menu).
    QAction *removeAction() const { return removing; }

signals:
    void deviceSelected(const DeviceRef &device);
    void scanRequested(const CommandRequest &request);
    // A scan cannot start as asked (nodes need a station to scan through).
    void problem(const QString &text);

private:
    void fitColumns();
    int padded(const QString &text) const;
    void startScan();
    void addByHand();
    void removeSelected();

    DeviceTreeModel *devices;
    QTreeView *view;
    QComboBox *scanKind;
    QPushButton *scan;
    QComboBox *addKind;
    QLineEdit *addId;
    QAction *removing;
};

#endif // PARKLINK_GUI_DEVICEPANEL_H
