/*
 * Builds the traffic panel: a filtered table of frames beside the decoded text and hex dump of the
 * current one, under a tool bar of filters and actions. Frames arrive through addFrames(). It
 * offers their devices to the device filter and writes them to an open log, then either appends
 * them to the model or, while paused, holds them within the same capacity. The filter proxy sits
 * between the model and the table, so view rows are mapped back to source rows before an entry is
 * read. updateCount() follows every change that can alter the shown, held or dropped totals.
 * Saving, opening and logging report failures through an error out-parameter.
 */
#include "trafficview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "capturereader.h"
#include "hexdump.h"
#include "rawsendbox.h"
#include "trafficfilter.h"

namespace {

// Builds a read-only pane that wraps at its width. The caller chooses the font: proportional for
// the decoded text, fixed-width for the hex dump.
QPlainTextEdit *readOnlyText(const QFont &font)
{
    auto *edit = new QPlainTextEdit;
    edit->setReadOnly(true);
    edit->setFont(font);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return edit;
}

// Shared by the save and log dialogs, so both offer the same three formats.
QString fileTypes()
{
    return QCoreApplication::translate("TrafficView", "Captures (*.pcapng);;JSON lines (*.jsonl);;Text (*.txt)");
}

// Kind and ID: a node is one device however it is reached.
QString deviceKey(const DeviceRef &device)
{
    // The kind is written as its number, so a station and a node with the same ID get different
    // keys. The station a node came through is not part of the key.
    return QStringLiteral("%1 %2").arg(int(device.kind)).arg(device.id);
}

// A button of the traffic's tool bar: its text only, as narrow as that.
QToolButton *textButton(const QString &text, const QString &name = QString())
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TrafficView::TrafficView(QWidget *parent)
    : QWidget(parent),
      frames(new TrafficModel(this)),
      filtered(new TrafficFilter(this)),
      deviceFilter(new QComboBox),
      directionFilter(new QComboBox),
      codeFilter(new QLineEdit),
      textFilter(new QLineEdit),
      pauseButton(textButton(tr("Pause"), QStringLiteral("pauseButton"))),
      follow(new QCheckBox(tr("Auto-scroll"))),
      logButton(textButton(tr("Log to file…"), QStringLiteral("logButton"))),
      count(new QLabel),
      logState(new QLabel),
      table(new QTableView),
      panes(new QSplitter(Qt::Horizontal)),
      detail(readOnlyText(font())),
      hex(readOnlyText(QFontDatabase::systemFont(QFontDatabase::FixedFont))),
      rawSend(new RawSendBox)
{
    setObjectName(QStringLiteral("trafficView"));
    count->setObjectName(QStringLiteral("trafficCount"));
    // The table shows the proxy, never the model. Every index taken from the table therefore needs
    // mapToSource before it is used with frames.
    filtered->setSourceModel(frames);
    connect(frames, &TrafficModel::droppedChanged, this, &TrafficView::updateCount);

    table->setModel(filtered);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    // Rows as close as the text allows (the style's own minimum is looser).
    table->verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    table->horizontalHeader()->setStretchLastSection(true);
    // Each column is sized to the width of a sample text in the current font, with underscores as
    // padding. The summary column takes what is left through setStretchLastSection.
    const QPair<TrafficModel::Column, QString> widths[] = {
        {TrafficModel::ColumnNumber, QStringLiteral("000000__")}, {TrafficModel::ColumnTime, QStringLiteral("00:00:00.0000")},
        {TrafficModel::ColumnDelta, QStringLiteral("+00.000__")}, {TrafficModel::ColumnDirection, QStringLiteral("Dir__")},
        {TrafficModel::ColumnDevice, QStringLiteral("基站 1234 › 节点 0A1B2C_")}, {TrafficModel::ColumnCode, QStringLiteral("68 › F2__")}};
    for (const auto &width : widths)
        table->setColumnWidth(width.first, fontMetrics().horizontalAdvance(width.second));
    // Rows stay one line high, matching the tight row height set above.
    table->setWordWrap(false);
    // Follows the current row rather than the selection, so the panes show the focused row even
    // when several rows are selected.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TrafficView::showSelected);
    auto *copy = new QAction(tr("Copy as hex"), table);
    copy->setShortcut(QKeySequence::Copy);
    // WidgetShortcut keeps Ctrl+C on the table alone, so copying in the text panes or filter
    // fields still copies their own text.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TrafficView::copyHex);
    table->addAction(copy);
    // The table's actions, here only the copy action, become its right-click menu.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);

    hex->setObjectName(QStringLiteral("trafficHex"));
    // The view watches the hex pane's resizes so it can redo the dump with a fitting number of
    // bytes per line; see eventFilter().
    hex->installEventFilter(this);
    detail->setPlaceholderText(tr("The decoded frame shows here"));
    hex->setPlaceholderText(tr("Its bytes show here"));
    // The selected frame beside the list, not under it: a short dock on a
    // laptop then still shows the list with many rows.
    auto *frame = new QSplitter(Qt::Vertical);
    frame->addWidget(detail);
    frame->addWidget(hex);
    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(frame, 1);
    sideLayout->addWidget(count);
    sideLayout->addWidget(logState);
    logState->setWordWrap(true);
    // The label starts hidden, because an empty text hides it.
    showLogState(QString());
    panes->addWidget(table);
    panes->addWidget(side);
    // The list and the side pane share extra width 7 to 3, starting at 700 and 300 pixels.
    panes->setStretchFactor(0, 7);
    panes->setStretchFactor(1, 3);
    panes->setSizes({700, 300});

    // Typing frames by hand is now and then: the box opens when asked for.
    rawSend->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Kept in tools because heightForRows() counts the bar's height.
    tools = toolBar();
    layout->addWidget(tools);
    layout->addWidget(panes, 1);
    layout->addWidget(rawSend);
    // Fills the count label once, so it shows zero frames before any arrive.
    updateCount();
}

TrafficView::~TrafficView() = default;

// One row: what does not fit a narrow dock waits behind the bar's
// extension button.
QToolBar *TrafficView::toolBar()
{
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("trafficToolBar"));
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(new QLabel(tr("Show:")));
    for (QWidget *widget : filterControls())
        bar->addWidget(widget);
    bar->addSeparator();
    for (QWidget *widget : actionControls())
        bar->addWidget(widget);
    return bar;
}

QList<QWidget *> TrafficView::filterControls()
{
    deviceFilter->setObjectName(QStringLiteral("deviceFilter"));
    deviceFilter->addItem(tr("All devices"));
    deviceFilter->setMinimumContentsLength(10);
    deviceFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Item 0 is "All devices". deviceChosen() subtracts one to index devices, so devices must stay
    // in the same order as the combo box items after it.
    connect(deviceFilter, qOverload<int>(&QComboBox::currentIndexChanged), this, &TrafficView::deviceChosen);
    directionFilter->setObjectName(QStringLiteral("directionFilter"));
    // The enum value is stored as item data, so the lambda reads the direction from currentData
    // and not from the item's position.
    directionFilter->addItem(tr("Both ways"), TrafficFilter::BothWays);
    directionFilter->addItem(tr("Sent"), TrafficFilter::SentOnly);
    directionFilter->addItem(tr("Received"), TrafficFilter::ReceivedOnly);
    connect(directionFilter, qOverload<int>(&QComboBox::currentIndexChanged), this, [this]() {
        filtered->setDirection(TrafficFilter::Direction(directionFilter->currentData().toInt()));
        updateCount();
    });
    codeFilter->setObjectName(QStringLiteral("codeFilter"));
    codeFilter->setPlaceholderText(tr("code"));
    codeFilter->setToolTip(tr("A function code in hex, such as 52"));
    codeFilter->setFixedWidth(codeFilter->fontMetrics().horizontalAdvance(QStringLiteral("code____")));
    // Each keystroke goes to the proxy at once, and the count is refreshed because the shown rows
    // change.
    connect(codeFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        filtered->setCode(text);
        updateCount();
    });
    textFilter->setObjectName(QStringLiteral("textFilter"));
    textFilter->setPlaceholderText(tr("text in the summary"));
    textFilter->setClearButtonEnabled(true);
    textFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    textFilter->setMinimumWidth(textFilter->fontMetrics().horizontalAdvance(QStringLiteral("text in the")));
    connect(textFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        filtered->setText(text);
        updateCount();
    });
    return {deviceFilter, directionFilter, codeFilter, textFilter};
}

QList<QWidget *> TrafficView::actionControls()
{
    pauseButton->setCheckable(true);
    connect(pauseButton, &QToolButton::toggled, this, &TrafficView::setPaused);
    follow->setObjectName(QStringLiteral("followTraffic"));
    follow->setChecked(true);
    follow->setToolTip(tr("Keep the newest frame in sight"));
    // Turning auto-scroll on jumps to the end at once instead of waiting for the next frame.
    // Turning it off leaves the position where it is.
    connect(follow, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            table->scrollToBottom();
    });
    QToolButton *clearButton = textButton(tr("Clear"), QStringLiteral("clearButton"));
    connect(clearButton, &QToolButton::clicked, this, &TrafficView::clear);
    QToolButton *copyButton = textButton(tr("Copy hex"));
    copyButton->setToolTip(tr("The bytes of the selected frames, one frame a line (Ctrl+C in the list)"));
    connect(copyButton, &QToolButton::clicked, this, &TrafficView::copyHex);
    QToolButton *saveButton = textButton(tr("Save…"));
    connect(saveButton, &QToolButton::clicked, this, &TrafficView::save);
    QToolButton *openButton = textButton(tr("Open…"));
    connect(openButton, &QToolButton::clicked, this, &TrafficView::open);
    logButton->setCheckable(true);
    // Uses clicked, not toggled: startLog() and stopLog() also check and uncheck this button from
    // code, and that must not open the file dialog again.
    connect(logButton, &QToolButton::clicked, this, &TrafficView::toggleLog);
    QToolButton *sendToggle = textButton(tr("Send a frame…"), QStringLiteral("rawSendToggle"));
    sendToggle->setCheckable(true);
    sendToggle->setToolTip(tr("A frame typed by hand: code and data in hex"));
    // The raw-send box, hidden at start, shows while this button is checked.
    connect(sendToggle, &QToolButton::toggled, rawSend, &QWidget::setVisible);
    // The least used last: they are the first to wait behind the extension.
    return {pauseButton, follow, clearButton, sendToggle, copyButton, saveButton, openButton, logButton};
}

// Adds the top margin, the tool bar, one spacing, the header, the given rows at the default row
// height, the horizontal scroll bar, the table frame on both sides and the bottom margin. The
// result is the panel height that shows exactly that many rows.
int TrafficView::heightForRows(int rows) const
{
    const QMargins margins = layout()->contentsMargins();
    return margins.top() + tools->sizeHint().height() + layout()->spacing()
        + table->horizontalHeader()->sizeHint().height() + rows * table->verticalHeader()->defaultSectionSize()
        + table->horizontalScrollBar()->sizeHint().height() + 2 * table->frameWidth() + margins.bottom();
}

void TrafficView::addFrames(const QList<TrafficEntry> &entries)
{
    // Devices are offered even while paused, so the device filter keeps up with everything heard.
    for (const TrafficEntry &entry : entries)
        offerDevice(entry.device);
    // Logging comes before the pause check, so a paused view still logs every frame. A failed
    // write closes the log and says why.
    if (log.isOpen() && !log.write(entries)) {
        showLogState(tr("Logging stopped: cannot write %1: %2").arg(log.fileName(), log.errorString()));
        stopLog();
    }
    if (paused) {
        hold(entries);
        return;
    }
    frames->append(entries);
    // Asked for, rather than guessed from the scroll bar, so that a resize
    // or a burst of frames does not lose the end of the list.
    if (follow->isChecked())
        table->scrollToBottom();
    updateCount();
}

void TrafficView::hold(const QList<TrafficEntry> &entries)
{
    // Example: with a capacity of 50000, 49990 held and 20 arriving, the newest 50000 are kept and
    // 10 are added to heldDropped.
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
    // Swapping with an empty list frees the held frames' storage instead of only emptying the
    // list.
    QList<TrafficEntry>().swap(held);
    heldDropped = 0;
    frames->clear();
    updateCount();
}

bool TrafficView::saveTo(const QString &path, QString *error) const
{
    // Saves what the filters let through: the shown rows in view order, then any frames held
    // during a pause that the same filter accepts.
    QList<TrafficEntry> shown;
    for (int row = 0; row < filtered->rowCount(); ++row)
        shown << frames->entry(filtered->mapToSource(filtered->index(row, 0)).row());
    for (const TrafficEntry &entry : held) {
        if (filtered->accepts(entry))
            shown << entry;
    }
    TrafficFile file;
    if (file.open(path) && file.write(shown)) {
        file.close();
        return true;
    }
    *error = file.errorString();
    return false;
}

void TrafficView::save()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save traffic"), QStringLiteral("traffic.pcapng"),
                                                      fileTypes());
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("Save traffic"), tr("Cannot write %1: %2").arg(path, error));
}

bool TrafficView::openCapture(const QString &path, QString *error)
{
    CaptureReader reader;
    // A read that fails but still produced frames is kept. Only a failure with nothing read counts
    // as an error.
    if (!reader.read(path) && reader.frames().isEmpty()) {
        *error = reader.errorString();
        return false;
    }
    QList<TrafficEntry> entries;
    for (const CapturedFrame &packet : reader.frames()) {
        entries << describer.describe(packet);
        offerDevice(entries.last().device);
    }
    // Pausing first makes live frames wait in held instead of mixing into the capture. clear()
    // then empties both the model and anything held before.
    pauseButton->setChecked(true);
    clear();
    frames->append(entries);
    updateCount();
    // A capture cut off still shows up to its end; say where that is.
    *error = reader.errorString();
    return true;
}

void TrafficView::open()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open traffic"), QString(),
                                                      tr("Captures (*.pcapng *.jsonl *.json);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    // On success, error holds any note about where a cut-off capture ends. It is shown after the
    // path.
    if (!openCapture(path, &error))
        QMessageBox::warning(this, tr("Open traffic"), tr("Cannot read %1: %2").arg(path, error));
    else
        showLogState(error.isEmpty() ? tr("Showing %1").arg(path) : tr("Showing %1 (%2)").arg(path, error));
}

bool TrafficView::startLog(const QString &path, QString *error)
{
    // A failed open unchecks the log button, so the button does not show logging that never
    // started. On success the button is checked, which also covers a call made from code.
    if (!log.open(path)) {
        *error = log.errorString();
        logButton->setChecked(false);
        return false;
    }
    logButton->setChecked(true);
    showLogState(tr("Logging to %1").arg(path));
    return true;
}

// Said only while there is something to say, so it takes no room
// otherwise.
void TrafficView::showLogState(const QString &text)
{
    logState->setText(text);
    logState->setVisible(!text.isEmpty());
}

void TrafficView::stopLog()
{
    // Unchecking from code emits toggled but not clicked, so toggleLog() does not run again.
    log.close();
    logButton->setChecked(false);
}

void TrafficView::toggleLog(bool on)
{
    if (!on) {
        stopLog();
        showLogState(tr("Logging stopped"));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Log traffic"), QStringLiteral("traffic-log.pcapng"),
                                                      fileTypes());
    QString error;
    // A cancelled dialog unchecks the button the user has just checked.
    if (path.isEmpty())
        logButton->setChecked(false);
    else if (!startLog(path, &error))
        QMessageBox::warning(this, tr("Log traffic"), tr("Cannot write %1: %2").arg(path, error));
}

QString TrafficView::selectedHex() const
{
    QStringList lines;
    // selectedRows() gives proxy indexes in selection order. Mapping them to source rows and
    // sorting copies frames in the order they passed: picking rows 5 then 2 copies frame 2 first.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    QList<int> sourceRows;
    for (const QModelIndex &row : rows)
        sourceRows << filtered->mapToSource(row).row();
    std::sort(sourceRows.begin(), sourceRows.end());
    for (int row : sourceRows)
        lines << QString::fromLatin1(frames->entry(row).bytes.toHex(' ').toUpper());
    return lines.join(QLatin1Char('\n'));
}

void TrafficView::copyHex()
{
    const QString text = selectedHex();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TrafficView::showSelected()
{
    // An invalid current index, such as after the list is cleared or filtered to nothing, maps to
    // an invalid source index and empties both panes.
    const QModelIndex current = filtered->mapToSource(table->currentIndex());
    if (!current.isValid()) {
        detail->clear();
        hex->clear();
        return;
    }
    const TrafficEntry &entry = frames->entry(current.row());
    detail->setPlainText(describer.detail(entry).trimmed());
    // As many bytes a line as the pane shows without breaking a line, with
    // room kept for a scroll bar that a long frame brings.
    const int room = hex->contentsRect().width() - hex->verticalScrollBar()->sizeHint().width()
        - 2 * int(hex->document()->documentMargin());
    // Counts the character widths that fit. A 600-pixel room with 8-pixel digits gives 75, which
    // hexDumpBytesPerLine() turns into bytes per line. qMax prevents a division by zero for a
    // zero-width font.
    const int columns = room / qMax(1, hex->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    hex->setPlainText(hexDump(entry.bytes, 0, {}, hexDumpBytesPerLine(columns)));
}

bool TrafficView::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the hex pane redraws the dump so the line width follows the pane. The event
    // still goes on to the base filter.
    if (watched == hex && event->type() == QEvent::Resize)
        showSelected();
    return QWidget::eventFilter(watched, event);
}

void TrafficView::setPaused(bool pause)
{
    paused = pause;
    pauseButton->setText(pause ? tr("Resume") : tr("Pause"));
    // Resuming moves every held frame into the model as one batch, where the model's capacity
    // applies. The held-dropped count starts again from zero.
    if (!pause && !held.isEmpty()) {
        QList<TrafficEntry> waiting;
        waiting.swap(held);
        heldDropped = 0;
        frames->append(waiting);
        if (follow->isChecked())
            table->scrollToBottom();
    }
    updateCount();
}

void TrafficView::deviceChosen()
{
    // Item 0 ("All devices") becomes -1 and so an invalid DeviceRef, which lets every frame
    // through.
    const int chosen = deviceFilter->currentIndex() - 1;
    const DeviceRef device = chosen >= 0 && chosen < devices.size() ? devices.at(chosen) : DeviceRef();
    filtered->setDevice(device);
    // Only a real device is handed to the raw-send box. Choosing "All devices" leaves its device
    // as it was.
    if (device.isValid())
        rawSend->setDevice(device);
    updateCount();
}

void TrafficView::updateCount()
{
    // Shows the shown rows out of all rows, then the frames held while paused, then the frames
    // dropped by the model and by holding together. The text turns amber once any frame was
    // dropped.
    QString text = tr("%1 of %2 frames").arg(filtered->rowCount()).arg(frames->rowCount());
    if (!held.isEmpty())
        text += tr(", %1 held").arg(held.size());
    const quint64 dropped = frames->dropped() + heldDropped;
    if (dropped > 0)
        text += tr(", %1 oldest dropped (the list keeps %2)").arg(dropped).arg(frames->capacity());
    count->setText(text);
    count->setStyleSheet(dropped > 0 ? QStringLiteral("color: #a05a00") : QString());
}

void TrafficView::offerDevice(const DeviceRef &device)
{
    // A relayed node first offers the station it came through, so the station's entry comes before
    // the node's.
    if (!device.via.isEmpty())
        offerDevice(DeviceRef{DEVICE_STATION, device.via, QString()});
    // The key leaves out the station a node came through. A node reached later through another
    // station is not added again and keeps its first tooltip.
    if (!device.isValid() || offered.contains(deviceKey(device)))
        return;
    offered.insert(deviceKey(device));
    devices << device;
    deviceFilter->addItem(TrafficDescriber::deviceText(device));
    // A station's tooltip says that choosing it also shows its relayed nodes. A relayed node's
    // tooltip names the station it was first heard through.
    if (device.kind == DEVICE_STATION)
        deviceFilter->setItemData(deviceFilter->count() - 1, tr("The station and every node it relays"), Qt::ToolTipRole);
    else if (!device.via.isEmpty())
        deviceFilter->setItemData(deviceFilter->count() - 1,
                                  tr("Through %1").arg(TrafficDescriber::deviceText({DEVICE_STATION, device.via, QString()})),
                                  Qt::ToolTipRole);
}
