#ifndef PARKLINK_GUI_NODESTAB_H
#define PARKLINK_GUI_NODESTAB_H

#include "devicetab.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

// A station's node list as a sortable table, and the changes to it: add a
// node, delete one, clear its states.
class NodesTab : public DeviceTab
{
    Q_OBJECT
public:
    explicit NodesTab(QWidget *parent = nullptr);

    bool appliesTo(const DeviceRef &device) const override;
    void taskFinished(const TaskResult &result) override;
    QTableWidget *table() const { return list; }

signals:
    // The nodes a station listed, for the device tree.
    void nodesListed(const QString &station, const QStringList &nodes);

protected:
    void deviceChanged() override;

private:
    bool checkedNode(QString *id);

    QTableWidget *list;
    QLineEdit *node;
    QCheckBox *login;
    QCheckBox *settings;
    QCheckBox *upgrade;
};

#endif // PARKLINK_GUI_NODESTAB_H
