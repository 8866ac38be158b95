#include "trafficview.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

#include "hexdump.h"

namespace {

QPlainTextEdit *readOnlyText(const QFont &font)
{
    auto *edit = new QPlainTextEdit;
    edit->setReadOnly(true);
    edit->setFont(font);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    return edit;
}

} // namespace

TrafficView::TrafficView(QWidget *parent)
    : QWidget(parent),
      frames(new TrafficModel(this)),
      filtered(new QSortFilterProxyModel(this)),
      deviceFilter(new QComboBox),
      pauseButton(new QPushButton(tr("Pause"))),
      count(new QLabel),
      table(new QTableView),
      panes(new QSplitter(Qt::Horizontal)),
      detail(readOnlyText(font())),
      hex(readOnlyText(QFontDatabase::systemFont(QFontDatabase::FixedFont)))
{
    setObjectName(QStringLiteral("trafficView"));
    filtered->setSourceModel(frames);
    filtered->setFilterKeyColumn(TrafficModel::ColumnDevice);
    filtered->setFilterCaseSensitivity(Qt::CaseInsensitive);

    deviceFilter->setEditable(true);
    deviceFilter->addItem(tr("All devices"));
    deviceFilter->setMinimumContentsLength(14);
    deviceFilter->setInsertPolicy(QComboBox::NoInsert);
    connect(deviceFilter, &QComboBox::currentTextChanged, this, &TrafficView::filterChanged);
    pauseButton->setObjectName(QStringLiteral("pauseButton"));
    pauseButton->setCheckable(true);
    count->setObjectName(QStringLiteral("trafficCount"));
    connect(pauseButton, &QPushButton::toggled, this, &TrafficView::setPaused);
    auto *clearButton = new QPushButton(tr("Clear"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    connect(clearButton, &QPushButton::clicked, this, &TrafficView::clear);
    connect(frames, &TrafficModel::droppedChanged, this, &TrafficView::updateCount);
    auto *saveButton = new QPushButton(tr("Save…"));
    connect(saveButton, &QPushButton::clicked, this, &TrafficView::save);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Device:")));
    bar->addWidget(deviceFilter);
    bar->addWidget(pauseButton);
    bar->addWidget(clearButton);
    bar->addWidget(saveButton);
    bar->addStretch();
    bar->addWidget(count);

    table->setModel(filtered);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(TrafficModel::ColumnNumber, fontMetrics().horizontalAdvance(QStringLiteral("000000__")));
    table->setColumnWidth(TrafficModel::ColumnDelta, fontMetrics().horizontalAdvance(QStringLiteral("+00.000__")));
    table->setColumnWidth(TrafficModel::ColumnTime, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.0000")));
    table->setColumnWidth(TrafficModel::ColumnDirection, fontMetrics().horizontalAdvance(QStringLiteral("Dir__")));
    table->setColumnWidth(TrafficModel::ColumnDevice, fontMetrics().horizontalAdvance(QStringLiteral("节点 0A1B2C__")));
    table->setColumnWidth(TrafficModel::ColumnCode, fontMetrics().horizontalAdvance(QStringLiteral("Code__")));
    table->setWordWrap(false);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TrafficView::showSelected);

    detail->setPlaceholderText(tr("The decoded frame shows here"));
    hex->setPlaceholderText(tr("Its bytes show here"));
    auto *list = new QSplitter(Qt::Vertical);
    list->addWidget(table);
    panes->addWidget(detail);
    panes->addWidget(hex);
    list->addWidget(panes);
    list->setStretchFactor(0, 3);
    list->setStretchFactor(1, 2);
    list->setSizes({300, 200});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(list);
    updateCount();
}

void TrafficView::addFrames(const QList<TrafficEntry> &entries)
{
    for (const TrafficEntry &entry : entries)
        offerDevice(entry.deviceText);
    if (paused) {
        hold(entries);
        return;
    }
    QScrollBar *scroll = table->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    frames->append(entries);
    if (atEnd)
        table->scrollToBottom();
    updateCount();
}

bool TrafficView::saveTo(const QString &path, QString *error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (int row = 0; row < filtered->rowCount(); ++row)
        out << TrafficModel::line(frames->entry(filtered->mapToSource(filtered->index(row, 0)).row())) << '\n';
    out.flush();
    if (file.error() != QFile::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TrafficView::hold(const QList<TrafficEntry> &entries)
{
    held += entries;
    // Held frames count against the same bound as the list.
    const int excess = held.size() - frames->capacity();
    if (excess > 0) {
        held.erase(held.begin(), held.begin() + excess);
        heldDropped += quint64(excess);
    }
    updateCount();
}

void TrafficView::clear()
{
    QList<TrafficEntry>().swap(held);
    heldDropped = 0;
    frames->clear();
    updateCount();
}

void TrafficView::showSelected()
{
    const QModelIndex current = filtered->mapToSource(table->currentIndex());
    if (!current.isValid()) {
        detail->clear();
        hex->clear();
        return;
    }
    const TrafficEntry &entry = frames->entry(current.row());
    detail->setPlainText(entry.hidden ? tr("The data of this frame are hidden: they may hold the APN password.")
                                      : reader.render(entry.read, true).trimmed());
    hex->setPlainText(hexDump(entry.bytes()));
}

void TrafficView::setPaused(bool pause)
{
    paused = pause;
    pauseButton->setText(pause ? tr("Resume") : tr("Pause"));
    if (!pause && !held.isEmpty()) {
        const QList<TrafficEntry> waiting = held;
        held.clear();
        addFrames(waiting);
    }
}

void TrafficView::filterChanged(const QString &text)
{
    filtered->setFilterFixedString(deviceFilter->findText(text) == 0 ? QString() : text.trimmed());
    updateCount();
}

void TrafficView::save()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save traffic"), QStringLiteral("traffic.txt"),
                                                      tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("Save traffic"), tr("Cannot write %1: %2").arg(path, error));
}

void TrafficView::updateCount()
{
    QString text = tr("%1 of %2 frames").arg(filtered->rowCount()).arg(frames->rowCount());
    if (!held.isEmpty())
        text += tr(", %1 held").arg(held.size());
    const quint64 dropped = frames->dropped() + heldDropped;
    if (dropped > 0)
        text += tr(", %1 oldest dropped (the list keeps %2)").arg(dropped).arg(frames->capacity());
    count->setText(text);
    count->setStyleSheet(dropped > 0 ? QStringLiteral("color: #a05a00") : QString());
}

void TrafficView::offerDevice(const QString &device)
{
    if (device.isEmpty() || offered.contains(device))
        return;
    offered.insert(device);
    deviceFilter->addItem(device);
}
