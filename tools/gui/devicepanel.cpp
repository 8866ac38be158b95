/*
 * A side panel over a DeviceTreeModel: the device tree, a scan for one kind at a time, and a line
 * to add a device by ID. A new current row emits deviceSelected with the model's device for it.
 * Scan builds a "scan" CommandRequest and only emits scanRequested; Add parses the ID, notes the
 * device in the model and selects it. The figure columns get fixed widths from sample texts, which
 * sizeHint then adds up.
 */
#include "devicepanel.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

#include "argcheck.h"
#include "commandtitle.h"
#include "core/device/device.h"
#include "devicetreemodel.h"
#include "fieldmark.h"

namespace {

// Scans: stations and DTUs answer a scan directly, nodes only through the
// station selected in the tree.
enum ScanKind { ScanStations, ScanNodes, ScanDtus };

} // namespace

DevicePanel::DevicePanel(DeviceTreeModel *model, QWidget *parent)
    : QWidget(parent),
      devices(model),
      view(new QTreeView),
      scanKind(new QComboBox),
      scan(new QPushButton(tr("Scan"))),
      addKind(new QComboBox),
      addId(new QLineEdit),
      removing(new QAction(tr("Remove from the list"), this))
{
    setObjectName(QStringLiteral("devicePanel"));
    view->setModel(devices);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(true);
    view->setUniformRowHeights(true);
    fitColumns();
    // A device noted under a parent shows at once, with the parent expanded.
    connect(devices, &QAbstractItemModel::rowsInserted, view, [this](const QModelIndex &parent) {
        if (parent.isValid())
            view->expand(parent);
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit deviceSelected(devices->deviceAt(current)); });

    // An entry that is no more (a device renamed elsewhere, a typo added by
    // hand) can go.
    removing->setObjectName(QStringLiteral("removeDevice"));
    removing->setShortcut(QKeySequence::Delete);
    // Delete acts only while the tree has the focus, so in the ID field it still edits the text.
    removing->setShortcutContext(Qt::WidgetShortcut);
    connect(removing, &QAction::triggered, this, &DevicePanel::removeSelected);
    view->addAction(removing);
    // The tree's right-click menu lists the tree's actions, here the removal.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);

    scanKind->addItem(tr("Stations"), ScanStations);
    scanKind->addItem(tr("Nodes behind the selected station"), ScanNodes);
    scanKind->addItem(tr("DTUs"), ScanDtus);
    // The longest entry shows when the list opens; it does not widen the panel.
    scanKind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    scanKind->setMinimumContentsLength(10);
    scan->setObjectName(QStringLiteral("scan"));
    connect(scan, &QPushButton::clicked, this, &DevicePanel::startScan);

    for (DeviceType kind : {DEVICE_STATION, DEVICE_NODE, DEVICE_DTU})
        addKind->addItem(kindTitle(kind), int(kind));
    addId->setPlaceholderText(tr("ID"));
    // Longer IDs cannot be typed; parseDeviceId checks the rest.
    addId->setMaxLength(6);
    connect(addId, &QLineEdit::textEdited, this, [this]() { clearMark(addId); });
    connect(addId, &QLineEdit::returnPressed, this, &DevicePanel::addByHand);
    auto *add = new QPushButton(tr("Add"));
    connect(add, &QPushButton::clicked, this, &DevicePanel::addByHand);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view, 0, 0, 1, 3);
    layout->addWidget(scanKind, 1, 0, 1, 2);
    layout->addWidget(scan, 1, 2);
    layout->addWidget(addKind, 2, 0);
    layout->addWidget(addId, 2, 1);
    layout->addWidget(add, 2, 2);
    // Spare width goes to column 1: the ID field and the scan list, which spans columns 0 and 1.
    layout->setColumnStretch(1, 1);
}

// The figures take the width they always need; the device column takes
// the rest and elides, so that a narrow panel never scrolls sideways to
// the voltage and the firmware.
void DevicePanel::fitColumns()
{
    // One level of indentation is two digits wide.
    view->setIndentation(fontMetrics().horizontalAdvance(QStringLiteral("00")));
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(DeviceTreeModel::ColumnDevice, QHeaderView::Stretch);
    const QPair<DeviceTreeModel::Column, QString> widths[] = {{DeviceTreeModel::ColumnLastSeen, QStringLiteral("00:00:00")},
                                                              {DeviceTreeModel::ColumnVoltage, QStringLiteral("12.0 V")},
                                                              {DeviceTreeModel::ColumnFirmware, QStringLiteral("010210")}};
    for (const auto &width : widths) {
        header->setSectionResizeMode(width.first, QHeaderView::Fixed);
        const QString title = devices->headerData(width.first, Qt::Horizontal).toString();
        // Each fixed column is as wide as the wider of its title and its sample, so a long
        // translated title is not cut.
        header->resizeSection(width.first, qMax(padded(title), padded(width.second)));
    }
}

// A node behind its station, in full, and the figures beside it.
QSize DevicePanel::sizeHint() const
{
    const QString node = QStringLiteral("%1 0A1B2C").arg(getDeviceName(DEVICE_NODE));
    // The node sample at two levels of indentation, plus frames and margins, plus every column
    // from ColumnLastSeen up to ColumnCount at the sizes fitColumns gave them; the height is left
    // to QWidget.
    int wanted = 2 * view->indentation() + padded(node) + 2 * view->frameWidth()
        + layout()->contentsMargins().left() + layout()->contentsMargins().right();
    for (int column = DeviceTreeModel::ColumnLastSeen; column < DeviceTreeModel::ColumnCount; ++column)
        wanted += view->header()->sectionSize(column);
    return {wanted, QWidget::sizeHint().height()};
}

int DevicePanel::padded(const QString &text) const
{
    // Text width, the header margin on each side, and 2 pixels more.
    return fontMetrics().horizontalAdvance(text) + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 2;
}

DeviceRef DevicePanel::selected() const
{
    return devices->deviceAt(view->currentIndex());
}

void DevicePanel::select(const DeviceRef &device)
{
    const QModelIndex index = devices->indexOf(device);
    // A device not in the model leaves the current row as it is.
    if (index.isValid())
        view->setCurrentIndex(index);
}

void DevicePanel::setBusy(bool busy)
{
    // Only scanning is locked; adding by hand touches nothing but the model.
    scan->setEnabled(!busy);
}

void DevicePanel::startScan()
{
    CommandRequest request;
    request.command = QStringLiteral("scan");
    switch (scanKind->currentData().toInt()) {
    case ScanStations:
        request.args = QStringList{kindName(DEVICE_STATION)};
        break;
    case ScanDtus:
        request.args = QStringList{kindName(DEVICE_DTU)};
        break;
    case ScanNodes: {
        DeviceRef station = selected();
        // A selected node with a station stands for that station: a node with via "1234" becomes
        // station 1234. A node without one, or no selection, ends in problem.
        if (station.kind == DEVICE_NODE && !station.via.isEmpty())
            station = {DEVICE_STATION, station.via, QString()};
        if (station.kind != DEVICE_STATION || !station.isValid()) {
            emit problem(tr("Select a station first: nodes answer a scan only through their station."));
            return;
        }
        request.args = QStringList{kindName(DEVICE_NODE)};
        request.via = station.id;
        break;
    }
    }
    emit scanRequested(request);
}

void DevicePanel::addByHand()
{
    const auto kind = DeviceType(addKind->currentData().toInt());
    DeviceRef device;
    try {
        // parseDeviceId throws UsageError on a bad ID; the field is marked with its text and
        // nothing is added.
        device = {kind, parseDeviceId(kind, addId->text().trimmed(), tr("the ID")), QString()};
    } catch (const UsageError &error) {
        markInvalid(addId, error.text);
        return;
    }
    // A node added while a station is selected sits behind that station.
    const DeviceRef current = selected();
    // Only a selected station takes the node; with a node selected, the new node is not placed
    // behind that node's station.
    if (kind == DEVICE_NODE && current.kind == DEVICE_STATION)
        device.via = current.id;
    addId->clear();
    devices->note(device);
    // Selected after note, once the model has a row for it.
    select(device);
}

void DevicePanel::removeSelected()
{
    const DeviceRef device = selected();
    if (device.isValid())
        devices->remove(device);
}
