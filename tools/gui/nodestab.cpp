/*
 * Shows a station's node list in a sortable table and sends the add-node, delete-node and
 * clear-state commands for the node ID in the line edit, which a click on a table row also fills.
 * The buttons built in the constructor turn the form into command requests, and checkedNode vets
 * the ID before any of them is sent. taskFinished rebuilds the table only from a finished "nodes"
 * task of the current device, then emits the listed IDs for the device tree. deviceChanged empties
 * the table so one station's nodes never show under another.
 */
#include "nodestab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "argcheck.h"
#include "fieldmark.h"
#include "taskresult.h"
#include "core/task/basetask.h"

namespace {

// The columns of the library's own node-list table.
const char *const HEADERS[] = {
    QT_TRANSLATE_NOOP("NodesTab", "Node ID"),    QT_TRANSLATE_NOOP("NodesTab", "Position"),
    QT_TRANSLATE_NOOP("NodesTab", "Logged in"),  QT_TRANSLATE_NOOP("NodesTab", "Alive"),
    QT_TRANSLATE_NOOP("NodesTab", "Configured"), QT_TRANSLATE_NOOP("NodesTab", "Upgrading"),
    QT_TRANSLATE_NOOP("NodesTab", "Occupied"),   QT_TRANSLATE_NOOP("NodesTab", "Frequency"),
    QT_TRANSLATE_NOOP("NodesTab", "Firmware"),   QT_TRANSLATE_NOOP("NodesTab", "Lost (min)"),
    QT_TRANSLATE_NOOP("NodesTab", "Heartbeat (s)"), QT_TRANSLATE_NOOP("NodesTab", "Work type")};

// What the station has not told yet.
const QString UNKNOWN = QStringLiteral("------");

// A missing flag reads as false, so it shows the cross like an explicit false.
QVariant tick(const QJsonObject &node, const char *flag)
{
    return node.value(QLatin1String(flag)).toBool() ? QStringLiteral("√") : QStringLiteral("×");
}

// Numbers stay numbers, so that they sort as such.
QVariant number(const QJsonValue &value, const QString &unknown)
{
    // Only an explicit JSON null shows the placeholder: a key absent from the node is undefined,
    // not null, and shows 0.
    return value.isNull() ? QVariant(unknown) : QVariant(value.toInt());
}

// A row of the table from one node of the list's values.
QVariantList cells(const QJsonObject &node)
{
    // The order here must match HEADERS column for column. lostTime is divided by 60 in integers,
    // so 150 s shows as 2 min. A missing or non-string appVersion shows UNKNOWN.
    return {node.value(QLatin1String("id")).toString(),
            number(node.value(QLatin1String("position")), QStringLiteral("-")),
            tick(node, "loggedIn"),
            tick(node, "alive"),
            tick(node, "configured"),
            tick(node, "upgrading"),
            tick(node, "occupied"),
            number(node.value(QLatin1String("frequency")), UNKNOWN),
            node.value(QLatin1String("appVersion")).toString(UNKNOWN),
            node.value(QLatin1String("lostTime")).toInt() / 60,
            node.value(QLatin1String("heartbeat")).toInt(),
            node.value(QLatin1String("workModeText")).toString()};
}

// The value goes in as a QVariant under DisplayRole, so the table sorts ints numerically. The
// editable flag is removed so a cell cannot be typed over.
QTableWidgetItem *cell(const QVariant &value)
{
    auto *item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// The column count comes from HEADERS, so a new header also adds a column; cells must then yield
// one more value.
NodesTab::NodesTab(QWidget *parent)
    : DeviceTab(parent),
      list(new QTableWidget(0, int(std::size(HEADERS)))),
      node(new QLineEdit),
      login(new QCheckBox(tr("Login state"))),
      settings(new QCheckBox(tr("Configured state"))),
      upgrade(new QCheckBox(tr("Upgrade state")))
{
    setObjectName(QStringLiteral("nodesTab"));
    QStringList titles;
    // QT_TRANSLATE_NOOP only marks the titles for translation, so they are translated here at run
    // time.
    for (const char *title : HEADERS)
        titles << tr(title);
    list->setHorizontalHeaderLabels(titles);
    list->setSortingEnabled(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    // Column 0 holds the node ID; taking the row from the first selected item works in any sort
    // order, since item() looks up the current row.
    connect(list, &QTableWidget::itemSelectionChanged, this, [this]() {
        const QList<QTableWidgetItem *> chosen = list->selectedItems();
        if (!chosen.isEmpty())
            node->setText(list->item(chosen.first()->row(), 0)->text());
    });
    node->setPlaceholderText(tr("node ID, 6 hex digits"));
    node->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("node ID, 6 hex digits____")));
    // Typing clears the mark a refused ID left on the field.
    connect(node, &QLineEdit::textEdited, this, [this]() { clearMark(node); });
    nameInput(QStringLiteral("NODE"), node);
    login->setObjectName(QStringLiteral("clearLogin"));
    // Only the login state is ticked by default.
    login->setChecked(true);

    QPushButton *read = starter(tr("Read node list"));
    read->setObjectName(QStringLiteral("readNodes"));
    setMainButtons(read, nullptr);
    QPushButton *add = starter(tr("Add"));
    QPushButton *remove = starter(tr("Delete"));
    QPushButton *clear = starter(tr("Clear state:"));
    clear->setToolTip(tr("Clears the states ticked on its right in the station's record of the node"));
    connect(read, &QPushButton::clicked, this, [this]() { request(command(QStringLiteral("nodes"))); });
    connect(add, &QPushButton::clicked, this, [this]() {
        QString id;
        if (checkedNode(&id))
            request(command(QStringLiteral("add-node"), {id}));
    });
    connect(remove, &QPushButton::clicked, this, [this]() {
        QString id;
        if (checkedNode(&id))
            request(command(QStringLiteral("delete-node"), {id}));
    });
    connect(clear, &QPushButton::clicked, this, [this]() {
        QString id;
        if (!checkedNode(&id))
            return;
        CommandRequest wanted = command(QStringLiteral("clear-state"), {id});
        // Each ticked box adds its option with an empty value; with none ticked the command goes
        // out with no options.
        const QPair<QCheckBox *, const char *> flags[] = {{login, "--login"}, {settings, "--set"}, {upgrade, "--upgrade"}};
        for (const auto &flag : flags) {
            if (flag.first->isChecked())
                wanted.options.insert(QLatin1String(flag.second), QString());
        }
        request(wanted);
    });

    auto *top = new QHBoxLayout;
    top->addWidget(read);
    top->addStretch();
    auto *change = new QHBoxLayout;
    change->addWidget(new QLabel(tr("Node")));
    change->addWidget(node);
    change->addWidget(add);
    change->addWidget(remove);
    change->addStretch();
    auto *clearing = new QHBoxLayout;
    clearing->addWidget(clear);
    clearing->addWidget(login);
    clearing->addWidget(settings);
    clearing->addWidget(upgrade);
    clearing->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list);
    layout->addLayout(change);
    layout->addLayout(clearing);
}

bool NodesTab::appliesTo(const DeviceRef &device) const
{
    return device.kind == DEVICE_STATION;
}

void NodesTab::taskFinished(const TaskResult &result)
{
    // Results of other commands, other devices, or tasks that did not finish are ignored.
    if (result.command != QLatin1String("nodes") || result.deviceId != device().id || result.state != STATE_DONE)
        return;
    const QJsonArray nodes = result.values.value(QLatin1String("nodes")).toArray();
    // Sorting stays off while filling, or each setItem could re-sort the rows and later items
    // would land in the wrong rows.
    list->setSortingEnabled(false);
    list->setRowCount(nodes.size());
    QStringList ids;
    for (int row = 0; row < nodes.size(); ++row) {
        const QVariantList values = cells(nodes.at(row).toObject());
        for (int column = 0; column < values.size(); ++column)
            list->setItem(row, column, cell(values.at(column)));
        // The IDs follow the station's order, not the table's sort.
        ids << values.first().toString();
    }
    list->setSortingEnabled(true);
    emit nodesListed(device().id, ids);
}

void NodesTab::deviceChanged()
{
    list->setRowCount(0);
}

// On success *id gets the parsed ID and the mark is cleared; on a refusal the field is marked with
// the error text, *id is left as it was, and false comes back.
bool NodesTab::checkedNode(QString *id)
{
    try {
        *id = parseDeviceId(DEVICE_NODE, node->text().trimmed(), tr("node ID"));
    } catch (const UsageError &error) {
        markInvalid(node, error.text);
        return false;
    }
    clearMark(node);
    return true;
}
